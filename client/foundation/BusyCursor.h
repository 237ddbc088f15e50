#pragma once
// The wait cursor for work that runs on the window's thread and can take long
// (a search, an export, a report, a save). It is on the screen before the work
// starts and goes away when the scope ends, also through an exception.
// Nested scopes stack: the outermost one restores the cursor.
//
// Showing it delivers no event: a click or key that waited while the window
// was busy is handled after the work, never inside it.

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool shown_;
};
