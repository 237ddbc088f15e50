#pragma once
// Owns every child-window object of the run by name. The main window opens
// windows through it by name, so foundation includes no header of stock or
// queries; client/main.cpp registers each window's factory.

#include <QHash>
#include <QMdiArea>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class MdiForm;
class QMdiArea;
class QMdiSubWindow;
struct AppState;

class WindowRegistry {
public:
    using Factory = std::function<std::unique_ptr<MdiForm>(AppState&)>;

    explicit WindowRegistry(AppState& st);
    ~WindowRegistry();

    void registerWindow(const QString& name, Factory factory);
    bool isRegistered(const QString& name) const;

    // The main window's MDI area; nullptr (tests, or between log-out and login)
    // shows windows as plain top-level widgets.
    void setMdiArea(QMdiArea* area);
    QMdiArea* mdiArea() const { return area_; }

    // The window object, made at its first opening (or by get()); nullptr when
    // the name is not registered.
    MdiForm* get(const QString& name);
    MdiForm* find(const QString& name) const;  // never creates

    template <class T>
    T* get(const QString& name) {
        return dynamic_cast<T*>(get(name));
    }

    // Loads and shows the window, or brings it to the front when it is open.
    MdiForm* open(const QString& name);
    bool isOpen(const QString& name) const;
    void close(const QString& name);
    void closeAll();

    // The sub-window that hosts a loaded window in the MDI area (nullptr otherwise).
    QMdiSubWindow* subWindow(const QString& name) const;

private:
    AppState& st_;
    QHash<QString, Factory> factories_;
    QHash<QString, std::shared_ptr<MdiForm>> forms_;
    QPointer<QMdiArea> area_;
};

// The window menu's cascade: the area's own cascade sizes each window from its
// size hint, which collapses forms laid out without a layout, so each window
// keeps the size it had.
void cascadeKeepingSizes(QMdiArea* area);
