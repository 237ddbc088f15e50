// Skev_Client: registers every child window by name, then runs the client.
#include "client/foundation/AppLook.h"
#include "client/foundation/AppState.h"
#include "client/foundation/ClientStartup.h"
#include "client/foundation/FrmChgPwd.h"
#include "client/foundation/FrmUserRight.h"
#include "client/foundation/WindowRegistry.h"
#include "client/foundation/frmAddUser.h"
#include "client/queries/FrmMoneySchListMH.h"
#include "client/queries/FrmMoneySchTotalMH.h"
#include "client/queries/FrmPtSchListMH.h"
#include "client/queries/FrmPtSchTotalMH.h"
#include "client/queries/FrmSchInfoINa.h"
#include "client/queries/FrmStkStaknnf.h"
#include "client/queries/ListReports.h"
#include "client/stock/FrmPtAdjust.h"
#include "client/stock/FrmPtAdjustEditDel.h"
#include "client/stock/FrmPtBACK.h"
#include "client/stock/FrmPtBackEditDel.h"
#include "client/stock/FrmPtIN.h"
#include "client/stock/FrmPtINEditDel.h"
#include "client/stock/FrmPtNewIN.h"
#include "client/stock/FrmPtOUT.h"
#include "client/stock/FrmPtOutEditDel.h"
#include "client/stock/FrmPtUpdDel.h"
#include "client/stock/FrmSettingRate.h"
#include "client/stock/Ledger.h"
#include "platform/appsetup/AppSetup.h"
#include "platform/barrier/BarrierApplication.h"

#include <QApplication>

namespace {

template <class Form>
void add(WindowRegistry& r, const char* name) {
    r.registerWindow(QString::fromLatin1(name),
                     [](AppState& st) -> std::unique_ptr<MdiForm> { return std::make_unique<Form>(st); });
}

void registerWindows(WindowRegistry& r) {
    add<frmAddUser>(r, "frmAddUser");
    add<FrmChgPwd>(r, "FrmChgPwd");
    add<FrmUserRight>(r, "FrmUserRight");
    add<FrmPtNewIN>(r, "FrmPtNewIN");
    add<FrmPtIN>(r, "FrmPtIN");
    add<FrmPtOUT>(r, "FrmPtOUT");
    add<FrmPtBACK>(r, "FrmPtBACK");
    add<FrmPtAdjust>(r, "FrmPtAdjust");
    add<FrmPtINEditDel>(r, "FrmPtINEditDel");
    add<FrmPtOutEditDel>(r, "FrmPtOutEditDel");
    add<FrmPtBackEditDel>(r, "FrmPtBackEditDel");
    add<FrmPtAdjustEditDel>(r, "FrmPtAdjustEditDel");
    add<FrmPtUpdDel>(r, "FrmPtUpdDel");
    add<FrmSettingRate>(r, "FrmSettingRate");
    add<FrmPtSchListMH>(r, "FrmPtSchListMH");
    add<FrmSchInfoINa>(r, "FrmSchInfoINa");
    add<FrmPtSchTotalMH>(r, "FrmPtSchTotalMH");
    add<FrmStkStaknnf>(r, "FrmStkStaknnf");
    add<FrmMoneySchListMH>(r, "FrmMoneySchListMH");
    add<FrmMoneySchTotalMH>(r, "FrmMoneySchTotalMH");

    registerReportWindows(r);
}

}  // namespace

int main(int argc, char** argv) {
    appsetup::chineseSystemTimeFormat();
    BarrierApplication app(argc, argv, AppState::kAppTitle);
    QApplication::setFont(clientFont());
    QApplication::setWindowIcon(clientIcon());
    appsetup::setUp(app);
    AppState st;
    WindowRegistry windows(st);
    st.windows = &windows;
    registerWindows(windows);
    st.lowStockCount = [&st] { return ledger::lowStockCount(st.gConn); };
    return runClient(st);
}
