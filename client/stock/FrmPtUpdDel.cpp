#include "client/stock/FrmPtUpdDel.h"

#include "ui_FrmPtUpdDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Log.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace {

const QString kCaption = QStringLiteral("物品资料修改与删除");
const QString kDoneTitle = QStringLiteral("物品资料修改与删除成功！");
constexpr int kDescMax = 100;

// The goods windows' substitution: "," -> "，" then "'" -> "’".
QString cleanGoodsText(QString t) {
    t.replace(QLatin1Char(','), QChar(0xFF0C));
    t.replace(QLatin1Char('\''), QChar(0x2019));
    return t;
}

// The stored safety stock: the number at the start of the text, halves to even.
int safetyValue(const QString& text) {
    const double v = std::nearbyint(leadingNumber(text));
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return 0;  // a 6-character box cannot get here
    return static_cast<int>(v);
}

// The eighteen columns of tb_store; its generated key column is not copied.
const QString kStoreCols = QStringLiteral(
    "id, part_no, t_date, staff, actions, min_qty, menu, balance, filler, fill_date, isBalance, "
    "ori_bz, ori_price, ori_bz_rate, local_price, local_money, aj_rsn, dis_local_money");
const QString kPartCols =
    QStringLiteral("part_no, part_name, part_desc, goods_model, mk_name, safety_num, location, status, indate, filler");

}  // namespace

FrmPtUpdDel::FrmPtUpdDel(AppState& st) : MdiForm(st, QStringLiteral("FrmPtUpdDel")) {}

FrmPtUpdDel::~FrmPtUpdDel() = default;

QWidget* FrmPtUpdDel::createControls() {
    auto* w = new QWidget;
    ui.setUp(*this, w);

    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmPtUpdDel::cmdSave_Click);
    connect(ui->cmdDel, &QPushButton::clicked, this, &FrmPtUpdDel::cmdDel_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPtUpdDel::cmdCancel_Click);

    for (QLineEdit* box : {ui->txtPartNo, ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtLocation})
        installEnterAsTab(box);
    installQuantityKeyFilter(ui->txtSfStore, [this] {
        try {
            prompt::message(LangText(st_, msgid::kNotANumber), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
        } catch (const std::exception& e) {
            // no text to show; the key is refused all the same
            qCWarning(lcClient).noquote() << "goods edit: no message" << msgid::kNotANumber << ":" << e.what();
        }
    });
    ui->txtSfStore->installEventFilter(this);
    ui->txtPartDesc->installEventFilter(this);

    for (QLineEdit* box : {ui->txtPartNo, ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtLocation})
        limitChars(box);
    // The description column holds 100 characters.
    limitChars(ui->txtPartDesc, kDescMax);
    return w;
}

void FrmPtUpdDel::Form_Load() {
    LoadFormLanguage(st_, widget());
    hasLoaded_ = false;
    loadedPartNo_.clear();
    LoadPart(st_.gEditPartNo);
    placeWindow(*this);
    ui->txtPartName->setFocus();  // first in the tab order; the code box is last
}

QString FrmPtUpdDel::caption() const { return widget() ? widget()->windowTitle() : kCaption; }

bool FrmPtUpdDel::eventFilter(QObject* watched, QEvent* event) {
    if (!isLoaded())
        return false;
    if (watched == ui->txtSfStore && event->type() == QEvent::FocusIn) {
        // Coming back from a message box or another window is not entering the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            txtSfStore_GotFocus();
    } else if (watched == ui->txtPartDesc && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sendTab(ui->txtPartDesc);
            return true;
        }
    }
    return false;
}

void FrmPtUpdDel::txtSfStore_GotFocus() {
    if (ui->txtSfStore->text().isEmpty())
        ui->txtSfStore->setText(QStringLiteral("1"));
    ui->txtSfStore->selectAll();
}

std::array<QString, 7> FrmPtUpdDel::boxTexts() const {
    return {ui->txtPartNo->text(), ui->txtPartName->text(), ui->txtPartDesc->toPlainText(), ui->txtMchMod->text(),
            ui->txtMkName->text(), ui->txtSfStore->text(),  ui->txtLocation->text()};
}

bool FrmPtUpdDel::LoadPart(const QString& partNo) {
    try {
        odbc::Recordset rs = st_.gConn.query(
            QStringLiteral("select part_no, part_name, part_desc, goods_model, mk_name, safety_num, location "
                           "from tb_part where part_no=?"),
            {partNo});
        if (rs.recordCount() != 1)
            return false;
        auto text = [&rs](const char* f) { return rs.value(0, QLatin1String(f)).toString(); };
        ui->txtPartNo->setText(text("part_no"));
        ui->txtPartName->setText(text("part_name"));
        ui->txtPartDesc->setPlainText(text("part_desc"));
        ui->txtMchMod->setText(text("goods_model"));
        ui->txtMkName->setText(text("mk_name"));
        ui->txtLocation->setText(text("location"));
        const QVariant sf = rs.value(0, QStringLiteral("safety_num"));
        ui->txtSfStore->setText(sf.isNull() || sf.toString().isEmpty() ? QStringLiteral("0") : sf.toString());
        loaded_ = boxTexts();
        loadedPartNo_ = text("part_no");
        hasLoaded_ = true;
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcClient).noquote() << "goods edit: loading the item:" << e.what();
        return false;  // the boxes stay as far as they were filled
    }
}

bool FrmPtUpdDel::CheckInput() {
    auto refuse = [this](int id) {
        prompt::message(LangText(st_, id), caption(), prompt::Icon::Exclamation, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        return false;
    };
    if (charCount(ui->txtPartNo->text().trimmed()) < 3) {
        refuse(msgid::kCodeTooShort);
        ui->txtPartNo->setFocus();
        return false;
    }
    int filled = 0;
    for (const QString& t : boxTexts())
        if (!t.isEmpty())
            ++filled;
    if (filled < 3)
        return refuse(msgid::kGoodsFieldsMissing);
    if (!isBlankOrNumber(ui->txtSfStore->text())) {
        // Pasted text passes the key filter: refused as a key would be.
        prompt::message(LangText(st_, msgid::kNotANumber), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        ui->txtSfStore->setFocus();
        return false;
    }
    return true;
}

void FrmPtUpdDel::CleanTextBoxes() {
    // The code box is read-only and names the loaded item; it is not rewritten.
    for (QLineEdit* box : {ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtSfStore, ui->txtLocation}) {
        const QString t = cleanGoodsText(box->text());
        if (t != box->text())
            box->setText(t);
    }
    const QString d = cleanGoodsText(ui->txtPartDesc->toPlainText());
    if (d != ui->txtPartDesc->toPlainText())
        ui->txtPartDesc->setPlainText(d);
}

bool FrmPtUpdDel::IsChanged() const {
    // Blanks around a text are no change.
    const auto now = boxTexts();
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].trimmed() != loaded_[i].trimmed())
            return true;
    return false;
}

void FrmPtUpdDel::cmdSave_Click() {
    if (!isLoaded())
        return;
    try {
        if (!CheckInput())
            return;
        CleanTextBoxes();
        if (!IsChanged()) {
            prompt::message(LangText(st_, msgid::kGoodsUnchanged), caption(), prompt::Icon::Exclamation,
                            prompt::Buttons::Ok, prompt::Answer::Ok, widget());
            return;
        }
        if (!hasLoaded_)
            return;
        const QString ok = LangText(st_, msgid::kDone);
        bool vanished = false;
        {
            odbc::Transaction tx(st_.gConn);
            vanished =
                st_.gConn
                    .scalar(QStringLiteral("select count(*) from tb_part where part_no=? for update"), {loadedPartNo_})
                    .toLongLong() != 1;
            if (!vanished) {
                st_.gConn.execute(
                    QStringLiteral("update tb_part set part_name=?, part_desc=?, goods_model=?, mk_name=?, "
                                   "safety_num=?, location=? where part_no=?"),
                    {ui->txtPartName->text(), ui->txtPartDesc->toPlainText(), ui->txtMchMod->text(),
                     ui->txtMkName->text(), safetyValue(ui->txtSfStore->text()), ui->txtLocation->text(),
                     loadedPartNo_});
                tx.commit();
            }
        }  // rolled back unless committed, so no lock waits with a box
        if (vanished) {
            // Deleted meanwhile: nothing was saved, so no success is reported.
            prompt::message(LangText(st_, msgid::kCodeNotOnFile), caption(), prompt::Icon::Critical,
                            prompt::Buttons::Ok, prompt::Answer::Ok, widget());
            return;
        }
        prompt::message(ok, kDoneTitle, prompt::Icon::Information, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        finish();
    } catch (const odbc::DbError& e) {
        prompt::message(e.description(), caption(), prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok,
                        widget());
    } catch (const std::exception& e) {
        prompt::message(QString::fromUtf8(e.what()), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
    }
}

void FrmPtUpdDel::cmdDel_Click() {
    if (!isLoaded() || ui->txtPartNo->text().isEmpty() || !hasLoaded_)
        return;
    try {
        const QString question = QStringLiteral("part_no=") + loadedPartNo_ + LangText(st_, msgid::kAskDeleteGoods);
        if (prompt::message(question, caption(), prompt::Icon::Question, prompt::Buttons::YesNo, prompt::Answer::Yes,
                            widget()) != prompt::Answer::Yes)
            return;
        const QString ok = LangText(st_, msgid::kDone);
        const QString ts = NowText();
        {
            // The archive copies and the deletes stand or fall together.
            BusyCursor busy;
            odbc::Transaction tx(st_.gConn);
            const QVariant n = st_.gConn.scalar(
                QStringLiteral("select count(*) from tb_part where part_no=? for update"), {loadedPartNo_});
            if (n.toLongLong() != 1)
                return;
            st_.gConn.execute(QStringLiteral("insert into tb_part_old (") + kPartCols +
                                  QStringLiteral(", deldate, whodelete) select ") + kPartCols +
                                  QStringLiteral(", ?, ? from tb_part where part_no=?"),
                              {ts, st_.gUserID, loadedPartNo_});
            st_.gConn.execute(QStringLiteral("delete from tb_part where part_no=?"), {loadedPartNo_});
            st_.gConn.execute(QStringLiteral("insert into tb_store_old (") + kStoreCols +
                                  QStringLiteral(", deldate, whodelete) select ") + kStoreCols +
                                  QStringLiteral(", ?, ? from tb_store where part_no=? order by id"),
                              {ts, st_.gUserID, loadedPartNo_});
            st_.gConn.execute(QStringLiteral("delete from tb_store where part_no=?"), {loadedPartNo_});
            tx.commit();
        }
        prompt::message(ok, kDoneTitle, prompt::Icon::Information, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        finish();
    } catch (const odbc::DbError& e) {
        prompt::message(e.description(), caption(), prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok,
                        widget());
    } catch (const std::exception& e) {
        prompt::message(QString::fromUtf8(e.what()), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
    }
}

void FrmPtUpdDel::cmdCancel_Click() { unload(); }

void FrmPtUpdDel::finish() {
    unload();
    const std::function<void()> refresh = refreshGoodsList;
    if (refresh)
        refresh();
}
