/*
 * Builds the print-preview reports behind the list windows and the low-stock report, and registers
 * their windows. Each list report is made in two steps. makeListReport lays out labels, boxes and
 * a rule from a Layout table. Then initialiseListReport runs the owner window's last search again,
 * binds each box to its field and writes the row count into the footer. ReportWindow holds the
 * built report and rebuilds it through its Build callback on every reopen, so the rows follow the
 * owner's latest search.
 */
#include "client/queries/ListReports.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"
#include "client/foundation/WindowRegistry.h"
#include "client/queries/ListReads.h"
#include "client/queries/SearchWindow.h"

namespace {

using report::Report;

// One column of a list report: a heading label in the page header and a bound box in the detail
// section, with positions and sizes in twips.
struct Column {
    int left;      // box left
    int headLeft;  // heading left (-1: as the box)
    const char* heading;
    int headWidth;
    const char* box;
    int boxWidth;
    const char* field;
    Qt::Alignment headAlign = Qt::AlignLeft;
    Qt::Alignment boxAlign = Qt::AlignLeft;
    int headTop = -1;  // -1: the page header's heading top
    int boxHeight = 195;
};

// A list report's texts and geometry, filled positionally in field order. sec1H to sec5H are the
// heights that makeListReport gives the report header, page header, detail, page footer and report
// footer.
struct Layout {
    const char* caption;
    const char* title;
    const char* countWord;  // "条记录." or "种物品."
    int winW, winH;
    int sec1H, titleL, titleT, titleW, titleH;
    int sec2H, headTop;
    int sec3H, ruleL, ruleT, ruleLen;
    int sec4H;
    int sec5H, retL, retT, retW, retH;
    std::vector<Column> cols;
};

// Short names for the alignments used in the tables below.
constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment R = Qt::AlignRight;

// One layout table a report: kept as rows, not one value a line.
// clang-format off
Layout layoutOf(ListReport which) {
    switch (which) {
    case ListReport::DrJc:
        // Read positionally, DrJc gives a 9210 by 6060 window and a 1140-high report header with
        // the title at 567,567, sized 6810 by 570. Headings sit at top 0, and the 257-high detail
        // row has a rule from 567 at top 220, 7937 long. The count label sits at 6236,300 in a
        // 945-high footer. Its first column sets headTop 50 and boxHeight 200 in place of the
        // defaults -1 and 195.
        return {"结存查询", "结存查询清单", "条记录.", 9210, 6060, 1140, 567, 567, 6810, 570, 405, 0, 257, 567, 220,
                7937, 15, 945, 6236, 300, 2265, 375,
                {{567, -1, "物品编码", 1134, "t0", 1134, "part_no", Qt::AlignLeft, Qt::AlignLeft, 50, 200},
                 {1701, -1, "物品名称", 1710, "t1", 1710, "part_name"},
                 {3402, -1, "安全库存", 1140, "t2", 1167, "safety_num", C, R, -1, 200},
                 {4535, -1, "结存", 1125, "t3", 1134, "balance", C, R},
                 {5669, -1, "位置", 1125, "t4", 1125, "location"},
                 {6803, -1, "操作日期", 1125, "t5", 1701, "fill_date"}}};
    case ListReport::Drhz:
        return {"汇总查询", "汇总查询清单", "条记录.", 11880, 8595, 575, 1134, 200, 6236, 375, 610, 200, 285, 1134,
                210, 6225, 0, 855, 5102, 200, 2268, 375,
                {{1134, -1, "物品编码", 1134, "t0", 1134, "part_no"},
                 {2268, -1, "物品名称", 2844, "t1", 2850, "part_name"},
                 {5103, -1, "行为", 1140, "t2", 1140, "actions", Qt::AlignLeft, Qt::AlignLeft, -1, 200},
                 {6236, -1, "出入库数量", 1125, "t3", 800, "num", Qt::AlignLeft, R}}};
    case ListReport::Drinfo:
        return {"物品资料", "物品资料清单", "种物品.", 11880, 5595, 930, 0, 200, 11339, 375, 300, 0, 225, 0, 210,
                11340, 0, 675, 6803, 200, 4536, 375,
                {{0, -1, "物品编码", 1134, "t0", 1134, "part_no"},
                 {1134, -1, "物品名称", 1701, "t1", 1701, "part_name"},
                 {2835, -1, "物品说明", 1695, "t2", 1695, "part_desc"},
                 {4535, -1, "物品型号", 1125, "t3", 1125, "goods_model"},
                 {5669, -1, "厂商名称", 1125, "t4", 1125, "mk_name"},
                 {6803, -1, "安全库存", 1140, "t5", 1125, "safety_num"},
                 {7937, -1, "存放位置", 1125, "t6", 1125, "location"},
                 {9071, -1, "输入日期", 1695, "t7", 1695, "indate"}}};
    // Only the second heading sits apart from its box here: the heading at 1134, the box at 1701.
    case ListReport::Drzpd:
        return {"总盘点", "总盘点清单", "条记录.", 11880, 5595, 575, 1134, 200, 5669, 375, 640, 200, 255, 0, 210,
                8504, 0, 855, 5102, 200, 3402, 375,
                {{0, -1, "物品编码", 1134, "t0", 1134, "part_no"},
                 {1701, 1134, "物品名称", 2280, "t1", 2280, "part_name"},
                 {3402, -1, "行为", 1140, "t2", 1140, "actions"},
                 {4535, -1, "出入库总数量", 1125, "t3", 1125, "total"},
                 {5669, -1, "涉及总金额", 1125, "t4", 1125, "totalMoney"},
                 {6803, -1, "平均价格", 1125, "t5", 1125, "avgprice"}}};
    // Every Drkmx column centres both heading and box; the safety-stock heading starts at 3968,
    // one twip left of its box.
    case ListReport::Drkmx:
        return {"库存明细", "库存明细清单", "条记录.", 10755, 4425, 735, 567, 200, 7937, 367, 390, 0, 270, 567, 220,
                7937, 15, 780, 5102, 200, 3402, 375,
                {{0, -1, "物品编码", 1125, "t0", 1125, "part_no", C, C, 50},
                 {1134, -1, "物品名称", 1710, "t1", 1710, "part_name", C, C},
                 {2835, -1, "行为", 570, "T100", 567, "actions", C, C},
                 {3402, -1, "数量", 570, "T101", 570, "min_qty", C, C},
                 {3969, 3968, "安全库存", 1125, "t2", 1140, "safety_num", C, C},
                 {5102, -1, "结存?", 567, "T102", 570, "isbalance", C, C},
                 {5669, -1, "结存", 1140, "t3", 1125, "balance", C, C},
                 {6803, -1, "位置", 1125, "t4", 1125, "location", C, C},
                 {7937, -1, "操作日期", 1125, "t5", 1125, "fill_date", C, C}}};
    case ListReport::Drmpd:
        return {"明细盘点", "明细盘点清单", "条记录.", 11880, 5595, 575, 1134, 200, 9071, 375, 625, 200, 240, 0, 210,
                11339, 0, 855, 6803, 200, 4536, 375,
                {{0, -1, "物品编码", 1695, "t0", 1695, "part_no"},
                 {1701, -1, "物品名称", 2280, "t1", 2280, "part_name"},
                 {3969, -1, "行为", 1140, "t2", 1140, "actions"},
                 {5102, -1, "数量", 1125, "t3", 1125, "Min_Qty"},
                 {6236, -1, "单价", 1125, "t4", 1125, "local_price"},
                 {7370, -1, "金额", 1125, "t5", 1125, "local_money"},
                 {8504, -1, "操作日期", 1701, "t6", 1701, "fill_date"},
                 {10205, -1, "操作人", 1125, "t7", 1125, "staff"}}};
    }
    // A value outside the enum gives an empty layout, with no texts and no columns.
    return {};
}
// clang-format on

}  // namespace

// Maps each report to its window name; registerReportWindows registers the list reports under
// these names.
QString listReportName(ListReport which) {
    switch (which) {
        case ListReport::DrJc:
            return wnd::DrJc;
        case ListReport::Drhz:
            return wnd::Drhz;
        case ListReport::Drinfo:
            return wnd::Drinfo;
        case ListReport::Drzpd:
            return wnd::Drzpd;
        case ListReport::Drkmx:
            return wnd::Drkmx;
        case ListReport::Drmpd:
            return wnd::Drmpd;
    }
    return {};
}

std::unique_ptr<Report> makeListReport(ListReport which) {
    const Layout l = layoutOf(which);
    auto r = std::make_unique<Report>();
    r->caption = QString::fromUtf8(l.caption);
    r->windowTwips = QSize(l.winW, l.winH);
    r->section(Report::ReportHeader).height = l.sec1H;
    r->addLabel(Report::ReportHeader, "lblHead", QString::fromUtf8(l.title), l.titleL, l.titleT, l.titleW, l.titleH,
                Qt::AlignHCenter, 12);
    r->section(Report::PageHeader).height = l.sec2H;
    r->section(Report::Detail).height = l.sec3H;
    r->section(Report::PageFooter).height = l.sec4H;
    r->section(Report::ReportFooter).height = l.sec5H;
    // Headings are named Label1, Label2 and so on in column order. Each is 300 high and uses
    // headLeft and headTop only when they are not -1.
    int n = 0;
    for (const Column& c : l.cols) {
        r->addLabel(Report::PageHeader, QStringLiteral("Label%1").arg(++n), QString::fromUtf8(c.heading),
                    c.headLeft >= 0 ? c.headLeft : c.left, c.headTop >= 0 ? c.headTop : l.headTop, c.headWidth, 300,
                    c.headAlign);
        // Detail boxes sit at top 0 and take the Layout's box names, which initialiseListReport
        // later binds by name.
        r->addBox(Report::Detail, QString::fromLatin1(c.box), c.left, 0, c.boxWidth, c.boxHeight, c.boxAlign);
    }
    r->addLine(Report::Detail, "Line1", l.ruleL, l.ruleT, l.ruleLen);
    // The footer label starts empty and is filled by initialiseListReport, so that call must
    // follow this one.
    r->addLabel(Report::ReportFooter, "lblret", QString(), l.retL, l.retT, l.retW, l.retH, Qt::AlignHCenter);
    return r;
}

void initialiseListReport(Report& r, ListReport which, odbc::Connection& c, const LastSearch& search) {
    const Layout l = layoutOf(which);
    int n = 0;
    try {
        BusyCursor busy;
        // Without a set search, or when the statement fails, no data source is set and the count
        // stays 0.
        if (search.isSet()) {
            auto rs = std::make_shared<odbc::Recordset>(lists::runAgain(c, search));
            n = rs->recordCount();
            r.setDataSource(rs);
        }
    } catch (const odbc::DbError& e) {
        // The report stays without rows.
        feedback::logFailure(e, "list report statement");
    }
    // The boxes are bound even when no rows came.
    for (const Column& col : l.cols)
        r.bind(QString::fromLatin1(col.box), QString::fromLatin1(col.field));
    // For 12 rows, the label reads the fixed prefix, then 12, a space and the layout's countWord.
    r.item(QStringLiteral("lblret"))->text =
        QStringLiteral("共有 ") + QString::number(n) + QStringLiteral(" ") + QString::fromUtf8(l.countWord);
}

// Lays out the low-stock report in one of three text sets and binds its four boxes at once; its
// rows come later from initialiseWarningReport.
std::unique_ptr<Report> makeWarningReport(short langIdx) {
    struct Texts {
        const char *caption, *head, *no, *name, *bal, *safe;
    };
    static const Texts t1{"Report of Less Than Safety Store.",
                          "Less Than Safety Store List",
                          "Part No",
                          "Part Name",
                          "Balance",
                          "Safe Num"};
    static const Texts t2{"低于安全库存设置清单", "低于安全库存设置清单", "物品编码", "物品名称", "结存", "安全设置"};
    static const Texts t3{"低於安全庫存設置清單", "低於安全庫存設置清單", "物品編碼", "物品名稱", "結存", "安全設置"};
    // A langIdx of 1 picks t1 and 2 picks t2; any other value picks t3.
    const Texts& t = langIdx == 1 ? t1 : langIdx == 2 ? t2 : t3;
    auto r = std::make_unique<Report>();
    r->caption = QString::fromUtf8(t.caption);
    r->windowTwips = QSize(7350, 3420);
    r->section(Report::ReportHeader).height = 700;
    r->addLabel(Report::ReportHeader, "lblHead", QString::fromUtf8(t.head), 567, 200, 5102, 405, C);
    r->section(Report::PageHeader).height = 320;
    r->section(Report::Detail).height = 270;
    struct Col {
        int left;
        const char* label;
        const char* text;
        int hw;
        const char* box;
        int bw;
        const char* field;
    };
    // Each column's label and box share one left edge, and the labels sit at top 0 of the page
    // header.
    const Col cols[] = {{0, "lblPartNo", t.no, 1134, "fldpartno", 1134, "part_no"},
                        {1134, "lblPartName", t.name, 1710, "fldpartname", 1710, "part_name"},
                        {2835, "lblbalance", t.bal, 1140, "fldbalance", 1140, "balance"},
                        {3969, "lblSafeNum", t.safe, 1125, "fldsafetynum", 1140, "safety_num"}};
    for (const Col& c : cols) {
        r->addLabel(Report::PageHeader, c.label, QString::fromUtf8(c.text), c.left, 0, c.hw, 300, C);
        r->addBox(Report::Detail, c.box, c.left, 0, c.bw, 240, C);
        r->bind(c.box, c.field);
    }
    // A rule under each detail row, from 0 to 5102, as wide as the headline label.
    r->addLine(Report::Detail, "Line1", 0, 240, 5102);
    return r;
}

// A failed read leaves the report without a data source; its layout and captions still show.
void initialiseWarningReport(Report& r, odbc::Connection& c) {
    try {
        BusyCursor busy;
        r.setDataSource(std::make_shared<odbc::Recordset>(lists::belowSafetyStock(c)));
    } catch (const odbc::DbError& e) {
        // No rows; the captions stay.
        feedback::logFailure(e, "low-stock report statement");
    }
}

// build_ makes the report each time the window's controls are created or the window reopens.
ReportWindow::ReportWindow(AppState& st, const QString& name, Build build)
    : MdiForm(st, name), build_(std::move(build)) {
    // The report is released when the window unloads, so its rows are not held while the window is
    // closed.
    connect(this, &MdiForm::unloaded, this, [this] { report_.reset(); });
}

report::ReportPreview* ReportWindow::preview() const { return qobject_cast<report::ReportPreview*>(widget()); }

std::shared_ptr<report::Report> ReportWindow::makeReport() { return build_(); }

QWidget* ReportWindow::createControls() {
    report_ = makeReport();
    auto* w = new report::ReportPreview(report_);
    // The client area the report's layout gives, toolbar included.
    w->resize(twipsToPixelsX(report_->windowTwips.width(), w), twipsToPixelsY(report_->windowTwips.height(), w));
    return w;
}

// Without a preview widget, nothing is rebuilt.
void ReportWindow::reopened() {
    report::ReportPreview* w = preview();
    if (!w)
        return;
    // The old rows go before the statement runs again.
    w->setReport(nullptr);
    report_.reset();
    // makeReport runs build_, which for a list report reads the owner's current search again.
    report_ = makeReport();
    w->setReport(report_);
}

// Registers the low-stock window and one report window per list, each paired with the list window
// whose last search feeds it.
void registerReportWindows(WindowRegistry& r) {
    r.registerWindow(wnd::DrWarning, [](AppState& st) -> std::unique_ptr<MdiForm> {
        // The builder keeps st by reference, so the AppState must outlive the window; each build
        // reads gLangIdx and the connection anew.
        return std::make_unique<ReportWindow>(st, wnd::DrWarning, [&st] {
            auto rep = makeWarningReport(st.gLangIdx);
            initialiseWarningReport(*rep, st.gConn);
            return rep;
        });
    });
    // Each report paired with the list window that owns its search; the report's own window name
    // comes from listReportName.
    const std::pair<ListReport, const QString&> owners[] = {
        {ListReport::Drkmx, wnd::FrmPtSchListMH},    {ListReport::Drinfo, wnd::FrmSchInfoINa},
        {ListReport::DrJc, wnd::FrmPtSchTotalMH},    {ListReport::Drhz, wnd::FrmStkStaknnf},
        {ListReport::Drmpd, wnd::FrmMoneySchListMH}, {ListReport::Drzpd, wnd::FrmMoneySchTotalMH}};
    for (const auto& [which, ownerName] : owners) {
        const QString name = listReportName(which);
        r.registerWindow(name, [which, name, ownerName](AppState& st) -> std::unique_ptr<MdiForm> {
            return std::make_unique<ReportWindow>(st, name, [&st, which, ownerName] {
                auto rep = makeListReport(which);
                // The owner is looked up at build time. When no window of that name is found, or
                // it is not a SearchWindow, an empty LastSearch goes in.
                auto* w = st.windows ? dynamic_cast<SearchWindow*>(st.windows->find(ownerName)) : nullptr;
                initialiseListReport(*rep, which, st.gConn, w ? w->lastSearch() : LastSearch{});
                return rep;
            });
        });
    }
}
