#include "client/queries/FrmMoneySchTotalMH.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/queries/SpreadsheetExport.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmMoneySchTotalMH.h"

#include <QHeaderView>
#include <QRadioButton>
#include <QTableView>

void InitMoneyTotalCaptions(AppState& st) {
    static const char* caps[] = {"物品编码", "物品名称", "操作类型", "出入库总数量", "涉及总金额", "平均价格"};
    for (int i = 0; i < 6; ++i)
        st.gMoneyTotalCaps[i] = QString::fromUtf8(caps[i]);
    st.gMoneyTotalCapsSet = true;
}

FrmMoneySchTotalMH::FrmMoneySchTotalMH(AppState& st) : SearchWindow(st, QStringLiteral("FrmMoneySchTotalMH")) {}

QWidget* FrmMoneySchTotalMH::createControls() {
    auto* w = new QWidget;
    Ui::FrmMoneySchTotalMH ui;
    ui.setupUi(w);
    wireControls(w);
    return w;
}

const std::vector<SearchWindow::Criterion>& FrmMoneySchTotalMH::criteria() const { return movementTotalsCriteria(); }

QString FrmMoneySchTotalMH::statementHead() const {
    return QStringLiteral("select a.part_no as part_no, b.part_name as part_name, ") + kindNameColumn() +
           QStringLiteral(
               ", "
               "sum(a.min_qty) as total, sum(a.local_money) as totalMoney, "
               "case when sum(a.min_qty) <> 0 then round(sum(a.local_money) / sum(a.min_qty), 2) else 0 end as avgprice "
               "from verezover.tb_store a, verezover.tb_part b where b.part_no = a.part_no");
}

QString FrmMoneySchTotalMH::statementTail() const {
    return QStringLiteral(" group by a.part_no, b.part_name, a.actions");
}

void FrmMoneySchTotalMH::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmMoneySchTotalMH::ownPresets() {
    if (auto* all = control<QRadioButton>(QStringLiteral("Option1_4")))
        all->setChecked(true);
}

void FrmMoneySchTotalMH::SetMoneyTotalGrid(QTableView* Grid) {
    if (!Grid)
        return;
    static const int widths[] = {1000, 1000, 1000, 1000, 1100, 1200};
    QHeaderView* h = Grid->horizontalHeader();
    for (int c = 0; c < 6 && c < h->count(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c], Grid));
    Grid->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, Grid));
    if (!st_.gMoneyTotalCapsSet)
        InitMoneyTotalCaptions(st_);
    if (auto* m = qobject_cast<odbc::RecordsetModel*>(Grid->model())) {
        QStringList caps;
        for (int c = 0; c < 6; ++c)
            caps << st_.gMoneyTotalCaps[c];
        m->setCaptions(caps);
    }
}

void FrmMoneySchTotalMH::layoutGrid() {
    centreColumns(0, 5);
    SetMoneyTotalGrid(grid());
}

void FrmMoneySchTotalMH::exportResult() {
    if (!st_.gMoneyTotalCapsSet)
        InitMoneyTotalCaptions(st_);
    QStringList caps;
    for (const QString& c : st_.gMoneyTotalCaps)
        caps << c;
    ExportToExcel(resultIsOpen() ? result().get() : nullptr, QStringLiteral("schResult"), caps);
}
