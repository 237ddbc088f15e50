// Skev_Client: registers every child window by name, then runs the client.
#include "client/foundation/AppLook.h"
#include "client/foundation/AppState.h"
#include "client/foundation/ClientStartup.h"
#include "client/foundation/FrmChgPwd.h"
#include "client/foundation/FrmUserRight.h"
#include "client/foundation/WindowNames.h"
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

// Registers a factory under the name; the registry builds a fresh Form from the shared AppState
// each time it calls the lambda, so Form must be constructible from AppState& and derive from
// MdiForm.
template <class Form>
void add(WindowRegistry& r, const QString& name) {
    r.registerWindow(name, [](AppState& st) -> std::unique_ptr<MdiForm> { return std::make_unique<Form>(st); });
}

void registerWindows(WindowRegistry& r) {
    add<frmAddUser>(r, wnd::frmAddUser);
    add<FrmChgPwd>(r, wnd::FrmChgPwd);
    add<FrmUserRight>(r, wnd::FrmUserRight);
    add<FrmPtNewIN>(r, wnd::FrmPtNewIN);
    add<FrmPtIN>(r, wnd::FrmPtIN);
    add<FrmPtOUT>(r, wnd::FrmPtOUT);
    add<FrmPtBACK>(r, wnd::FrmPtBACK);
    add<FrmPtAdjust>(r, wnd::FrmPtAdjust);
    add<FrmPtINEditDel>(r, wnd::FrmPtINEditDel);
    add<FrmPtOutEditDel>(r, wnd::FrmPtOutEditDel);
    add<FrmPtBackEditDel>(r, wnd::FrmPtBackEditDel);
    add<FrmPtAdjustEditDel>(r, wnd::FrmPtAdjustEditDel);
    add<FrmPtUpdDel>(r, wnd::FrmPtUpdDel);
    add<FrmSettingRate>(r, wnd::FrmSettingRate);
    add<FrmPtSchListMH>(r, wnd::FrmPtSchListMH);
    add<FrmSchInfoINa>(r, wnd::FrmSchInfoINa);
    add<FrmPtSchTotalMH>(r, wnd::FrmPtSchTotalMH);
    add<FrmStkStaknnf>(r, wnd::FrmStkStaknnf);
    add<FrmMoneySchListMH>(r, wnd::FrmMoneySchListMH);
    add<FrmMoneySchTotalMH>(r, wnd::FrmMoneySchTotalMH);

    // The report windows are registered by their own function, after the windows above.
    registerReportWindows(r);
}

}  // namespace

int main(int argc, char** argv) {
    appsetup::chineseSystemTimeFormat();
    // BarrierApplication takes the title; the application font and icon are set only after it
    // exists.
    BarrierApplication app(argc, argv, AppState::kAppTitle);
    QApplication::setFont(clientFont());
    QApplication::setWindowIcon(clientIcon());
    // When writeIconOnRequest returns a code, the program exits with it before set-up or the
    // client run.
    if (const auto written = appsetup::writeIconOnRequest(QApplication::arguments(), clientIcon()))
        return *written;
    appsetup::setUp(app);
    AppState st;
    WindowRegistry windows(st);
    // st and the registry both live on main's stack until runClient returns, so this pointer stays
    // valid for the whole client run.
    st.windows = &windows;
    registerWindows(windows);
    // The lambda captures st by reference and reads gConn only when called, so it uses the
    // connection current at login, not the one at this point.
    st.lowStockCount = [&st] { return ledger::lowStockCount(st.gConn); };
    return runClient(st);
}
