#pragma once
// The name of every child window: the registry's key, the top widget's
// objectName and the form name of its language rows. Openers name a window
// through these, never a literal, so a misspelt name does not build.

#include <QString>

namespace wnd {

inline const QString frmAddUser = QStringLiteral("frmAddUser");
inline const QString FrmChgPwd = QStringLiteral("FrmChgPwd");
inline const QString FrmUserRight = QStringLiteral("FrmUserRight");

inline const QString FrmPtNewIN = QStringLiteral("FrmPtNewIN");
inline const QString FrmPtIN = QStringLiteral("FrmPtIN");
inline const QString FrmPtOUT = QStringLiteral("FrmPtOUT");
inline const QString FrmPtBACK = QStringLiteral("FrmPtBACK");
inline const QString FrmPtAdjust = QStringLiteral("FrmPtAdjust");
inline const QString FrmPtINEditDel = QStringLiteral("FrmPtINEditDel");
inline const QString FrmPtOutEditDel = QStringLiteral("FrmPtOutEditDel");
inline const QString FrmPtBackEditDel = QStringLiteral("FrmPtBackEditDel");
inline const QString FrmPtAdjustEditDel = QStringLiteral("FrmPtAdjustEditDel");
inline const QString FrmPtUpdDel = QStringLiteral("FrmPtUpdDel");
inline const QString FrmSettingRate = QStringLiteral("FrmSettingRate");

inline const QString FrmPtSchListMH = QStringLiteral("FrmPtSchListMH");
inline const QString FrmSchInfoINa = QStringLiteral("FrmSchInfoINa");
inline const QString FrmPtSchTotalMH = QStringLiteral("FrmPtSchTotalMH");
inline const QString FrmStkStaknnf = QStringLiteral("FrmStkStaknnf");
inline const QString FrmMoneySchListMH = QStringLiteral("FrmMoneySchListMH");
inline const QString FrmMoneySchTotalMH = QStringLiteral("FrmMoneySchTotalMH");

// The printed reports: the low-stock report and one per list window.
inline const QString DrWarning = QStringLiteral("DrWarning");
inline const QString Drkmx = QStringLiteral("Drkmx");
inline const QString Drinfo = QStringLiteral("Drinfo");
inline const QString DrJc = QStringLiteral("DrJc");
inline const QString Drhz = QStringLiteral("Drhz");
inline const QString Drmpd = QStringLiteral("Drmpd");
inline const QString Drzpd = QStringLiteral("Drzpd");

}  // namespace wnd
