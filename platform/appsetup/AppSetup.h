#pragma once
// What both programs set up on their application: Qt's own dialogs (print
// dialog, print preview, standard buttons) in Simplified Chinese from the Qt
// translations the setup installs, and program icons drawn in code.

#include <QIcon>

#include <functional>
#include <optional>

class QApplication;
class QCoreApplication;
class QPainter;

namespace appsetup {

// Loads Qt's zh_CN catalogue into app; false when it is not installed (the
// dialogs then stay in English). Call it once, after the application exists.
bool installQtChinese(QCoreApplication& app);

// Call first in main, before the application exists: Qt's file dialog writes
// a file's date in the system locale's time format, which Qt reads from the
// environment once, so the time category of the environment is set to
// Chinese (China); a set LC_ALL is spread over the other categories first so
// that they stay as they were.
void chineseSystemTimeFormat();

// What both programs set up at start, once the application exists: Qt's
// Chinese texts (installQtChinese; its result is returned), Chinese (China) as
// the default locale whatever the environment says, so Qt's dialogs show their
// dates and file types in Chinese too (the programs' own time stamps and dates
// are written year-first by explicit formats), and disabled text dark enough
// to read (at least 4.5:1 against the grounds it is drawn on).
bool setUp(QApplication& app);

// An icon at the usual sizes (16 to 64 pixels), each drawn by draw(painter,
// size) on a transparent square with antialiasing on.
QIcon drawnIcon(const std::function<void(QPainter&, int)>& draw);

// The scripts' desktop entries name the program's icon as a file: with the
// arguments `--write-icon FILE` the program writes its icon there (a PNG at
// the largest size) and ends with the returned exit code; with any other
// arguments nothing happens.
std::optional<int> writeIconOnRequest(const QStringList& arguments, const QIcon& icon);

}  // namespace appsetup
