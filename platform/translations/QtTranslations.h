#pragma once
// Qt's own dialogs (print dialog, print preview, standard buttons) in Simplified
// Chinese, from the Qt translations the setup installs.

class QCoreApplication;

namespace translations {

// Loads Qt's zh_CN catalogue into app; false when it is not installed (the
// dialogs then stay in English). Call it once, after the application exists.
bool installQtChinese(QCoreApplication& app);

}  // namespace translations
