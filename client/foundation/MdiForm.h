#pragma once
// A child window of the main window: one object per run. load() builds its
// controls afresh (from its .ui) and runs Form_Load; closing the window deletes
// the controls but keeps the object and its members for the next opening.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

struct AppState;

class MdiForm : public QObject {
    Q_OBJECT
public:
    MdiForm(AppState& st, const QString& name);
    ~MdiForm() override;

    const QString& name() const { return name_; }
    AppState& state() const { return st_; }

    bool isLoaded() const { return !widget_.isNull(); }
    // The loaded controls' top widget (objectName == name()), nullptr when unloaded.
    QWidget* widget() const { return widget_.data(); }

    // Builds the controls, lets host place them (the registry puts them in an
    // MDI sub-window), then runs Form_Load. Does nothing when loaded.
    void load(const std::function<void(QWidget*)>& host = {});
    // Closes the window: Form_Unload, then the controls are deleted.
    void unload();

    // False for windows of their own (the printed reports): the registry shows
    // them as top-level windows instead of MDI children.
    virtual bool opensInMdiArea() const { return true; }
    // Opening a window that is open already brings it to the front, then
    // calls this (the reports run their statement again here).
    virtual void reopened() {}

    // Finds a control by its Name on the loaded window (tests and hand-overs use it).
    template <class T>
    T* control(const QString& controlName) const {
        return widget_ ? widget_->findChild<T*>(controlName) : nullptr;
    }

signals:
    void unloaded();
    // The controls are going (closed, or deleted from outside): whatever
    // points into them must let go now.
    void controlsReleased();

protected:
    // Returns a new top widget with the form's controls set up (setupUi) and the
    // handlers connected. The base takes ownership.
    virtual QWidget* createControls() = 0;
    virtual void Form_Load() {}
    virtual void Form_Unload() {}

    AppState& st_;

private:
    QString name_;
    QPointer<QWidget> widget_;
    bool unloading_ = false;
};

// A window's generated Ui, living exactly as long as the controls it points
// into: set up with them, dropped the moment they go. A handler that runs
// after the window closed then finds no Ui instead of freed controls.
template <class U>
class FormUi {
public:
    FormUi() = default;
    FormUi(const FormUi&) = delete;
    FormUi& operator=(const FormUi&) = delete;

    U* operator->() const { return ui_.get(); }
    U* get() const { return ui_.get(); }
    explicit operator bool() const { return ui_ != nullptr; }

    // Sets the Ui up on top, the form's new top widget (from createControls).
    U& setUp(MdiForm& form, QWidget* top) {
        QObject::disconnect(released_);
        ui_ = std::make_unique<U>();
        ui_->setupUi(top);
        // guard_ goes with this object, so a form destroyed first is never reached.
        released_ = QObject::connect(&form, &MdiForm::controlsReleased, &guard_, [this] { ui_.reset(); });
        return *ui_;
    }

    // Sets the Ui up on a window that is its own top widget (the login, the
    // main window, the splash): its controls live as long as it, and so does
    // the Ui.
    template <class W>
    U& setUp(W* self) {
        ui_ = std::make_unique<U>();
        ui_->setupUi(self);
        return *ui_;
    }

private:
    std::unique_ptr<U> ui_;
    QObject guard_;
    QMetaObject::Connection released_;
};
