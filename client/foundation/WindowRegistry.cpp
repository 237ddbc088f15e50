/*
 * Keeps one form object per registered name, made by its factory at the first get or open and held
 * in forms_ for the registry's life, so reopening reuses the same object and its members. open
 * loads an unloaded form, either into a FormSubWindow in the MDI area or as a window of its own.
 * For a loaded form it only brings the window forward and calls reopened. Closing a sub-window is
 * routed to the form's unload, and destroying the registry unloads every form it holds.
 * cascadeKeepingSizes puts the sizes back after the area's cascade.
 */
#include "client/foundation/WindowRegistry.h"

#include "client/foundation/MdiForm.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>

namespace {

// Closing a sub-window goes through the form's unload, so Form_Unload runs and
// the object keeps its members.
class FormSubWindow : public QMdiSubWindow {
public:
    // The sub-window is deleted once its close goes through.
    FormSubWindow(MdiForm* form) : form_(form) { setAttribute(Qt::WA_DeleteOnClose); }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The base handler runs first; only a close it accepted is taken over.
        QMdiSubWindow::closeEvent(e);
        if (e->isAccepted() && form_ && form_->isLoaded()) {
            // The default close is cancelled while the form is still loaded, and unload does the
            // closing instead. An already unloaded form lets the close proceed normally.
            e->ignore();
            form_->unload();  // deletes this sub-window
        }
    }

private:
    QPointer<MdiForm> form_;
};

}  // namespace

WindowRegistry::WindowRegistry(AppState& st) : st_(st) {}

// The forms are unloaded while the registry still holds them, before forms_ releases the objects.
WindowRegistry::~WindowRegistry() { closeAll(); }

void WindowRegistry::registerWindow(const QString& name, Factory factory) {
    // Registering a name again replaces the earlier factory.
    factories_.insert(name, std::move(factory));
}

bool WindowRegistry::isRegistered(const QString& name) const { return factories_.contains(name); }

void WindowRegistry::setMdiArea(QMdiArea* area) { area_ = area; }

MdiForm* WindowRegistry::find(const QString& name) const {
    auto it = forms_.constFind(name);
    return it == forms_.constEnd() ? nullptr : it->get();
}

MdiForm* WindowRegistry::get(const QString& name) {
    // An existing object is returned first, so the factory runs at most once per name.
    if (MdiForm* f = find(name))
        return f;
    auto it = factories_.constFind(name);
    if (it == factories_.constEnd())
        return nullptr;
    std::shared_ptr<MdiForm> form((*it)(st_));
    forms_.insert(name, form);
    return form.get();
}

QMdiSubWindow* WindowRegistry::subWindow(const QString& name) const {
    MdiForm* f = find(name);
    if (!f || !f->isLoaded())
        return nullptr;
    // A form shown as its own window has no QMdiSubWindow parent, so the cast yields nullptr.
    return qobject_cast<QMdiSubWindow*>(f->widget()->parentWidget());
}

MdiForm* WindowRegistry::open(const QString& name) {
    MdiForm* f = get(name);
    if (!f)
        return nullptr;
    if (f->isLoaded()) {
        if (QMdiSubWindow* sub = subWindow(name)) {
            // showNormal restores a minimized or maximized sub-window before it is activated.
            sub->showNormal();
            area_->setActiveSubWindow(sub);
        } else {
            f->widget()->raise();
            f->widget()->activateWindow();
        }
        // reopened is called on every repeated open of a loaded form, in either branch.
        f->reopened();
        return f;
    }
    // A null area_, or a form that does not open in the area, gets a top-level window.
    QMdiArea* area = f->opensInMdiArea() ? area_.data() : nullptr;
    f->load([f, area](QWidget* w) {
        if (area) {
            auto* sub = new FormSubWindow(f);
            // The size is read before setWidget, while the widget still has its designed size.
            const QSize designed = w->size();  // the form's own size (forms without a layout have no hint)
            sub->setWidget(w);
            sub->setWindowTitle(w->windowTitle());
            QObject::connect(w, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
            area->addSubWindow(sub);
            const QMargins m = sub->contentsMargins();
            // A 400x300 form with 4-pixel margins needs at least 408x308; expandedTo keeps the
            // larger of that and the size hint in each direction.
            sub->resize(sub->sizeHint().expandedTo(designed.grownBy(m)));
            // The area placed the window at its smaller first size; once grown it
            // may reach past the area's edge, so move it back in where it fits.
            const QRect view = area->viewport()->rect();
            QPoint at = sub->pos();
            // In an 800-wide viewport, a 500-wide window at x 400 moves to x 300. A window wider
            // than the viewport goes to x 0.
            at.setX(std::max(0, std::min(at.x(), view.width() - sub->width())));
            at.setY(std::max(0, std::min(at.y(), view.height() - sub->height())));
            sub->move(at);
            sub->show();
            area->setActiveSubWindow(sub);
        } else {
            // A window of its own is unloaded when the user closes it.
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
        }
    });
    return f;
}

bool WindowRegistry::isOpen(const QString& name) const {
    MdiForm* f = find(name);
    return f && f->isLoaded();
}

void WindowRegistry::close(const QString& name) {
    if (MdiForm* f = find(name))
        f->unload();
}

void WindowRegistry::closeAll() {
    for (auto& f : forms_)
        f->unload();
}

void cascadeKeepingSizes(QMdiArea* area) {
    if (!area)
        return;
    QList<QPair<QPointer<QMdiSubWindow>, QSize>> sizes;
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            sizes.append({w, w->isMaximized() ? w->normalGeometry().size() : w->size()});
    // The cascade sets the positions, and each window then gets its recorded size back.
    area->cascadeSubWindows();
    for (const auto& [w, size] : sizes)
        if (w)
            w->resize(size);
}
