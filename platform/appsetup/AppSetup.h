#pragma once
// What both programs set up on their application: Qt's own dialogs (print
// dialog, print preview, standard buttons) in Simplified Chinese from the Qt
// translations the setup installs, and program icons drawn in code.

#include <QIcon>

#include <functional>

class QCoreApplication;
class QPainter;

namespace appsetup {

// Loads Qt's zh_CN catalogue into app; false when it is not installed (the
// dialogs then stay in English). Call it once, after the application exists.
bool installQtChinese(QCoreApplication& app);

// An icon at the usual sizes (16 to 64 pixels), each drawn by draw(painter,
// size) on a transparent square with antialiasing on.
QIcon drawnIcon(const std::function<void(QPainter&, int)>& draw);

}  // namespace appsetup
