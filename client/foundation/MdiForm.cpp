#include "client/foundation/MdiForm.h"

#include "client/foundation/FormUtil.h"

MdiForm::MdiForm(AppState& st, const QString& name) : st_(st), name_(name) {}

MdiForm::~MdiForm() {
    unloading_ = true;
    if (widget_) {
        QWidget* host = widget_->parentWidget();
        delete ((host && host->inherits("QMdiSubWindow")) ? host : widget_.data());
    }
}

void MdiForm::load(const std::function<void(QWidget*)>& host) {
    if (widget_)
        return;
    QWidget* w = createControls();
    w->setObjectName(name_);
    pressFocusedButtonsByEnter(w);
    widget_ = w;
    // Whoever deletes the controls (the MDI area going away, or unload()), the
    // object learns it and stays usable for the next opening.
    connect(w, &QObject::destroyed, this, [this, w] {
        if (widget_.data() == w || widget_.isNull()) {
            widget_.clear();
            emit controlsReleased();
            if (!unloading_)
                emit unloaded();
        }
    });
    if (host)
        host(w);
    Form_Load();
}

void MdiForm::unload() {
    if (!widget_)
        return;
    Form_Unload();
    unloading_ = true;
    QWidget* w = widget_.data();
    widget_.clear();
    emit controlsReleased();
    // The MDI sub-window (if any) owns the controls; deleting it deletes them.
    // Deferred, since closing may run inside the window's own event handler.
    QWidget* host = w->parentWidget();
    QWidget* victim = (host && host->inherits("QMdiSubWindow")) ? host : w;
    victim->hide();
    victim->deleteLater();
    unloading_ = false;
    emit unloaded();
}
