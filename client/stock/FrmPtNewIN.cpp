#include "client/stock/FrmPtNewIN.h"

#include "ui_FrmPtNewIN.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Log.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace {

const QString kCaption = QStringLiteral("新物品资料录入");
constexpr int kDescMax = 100;

// The stored safety stock: the number at the start of the text, halves to even.
int safetyValue(const QString& text) {
    const double v = std::nearbyint(leadingNumber(text));
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return 0;  // a 6-character box cannot get here
    return static_cast<int>(v);
}

}  // namespace

FrmPtNewIN::FrmPtNewIN(AppState& st) : MdiForm(st, QStringLiteral("FrmPtNewIN")) {}

FrmPtNewIN::~FrmPtNewIN() = default;

QString FrmPtNewIN::cleanGoodsText(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char(','), QChar(0xFF0C));
    t.replace(QLatin1Char('\''), QChar(0x2019));
    return t;
}

QWidget* FrmPtNewIN::createControls() {
    auto* w = new QWidget;
    ui.setUp(*this, w);

    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmPtNewIN::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPtNewIN::cmdCancel_Click);

    for (QLineEdit* box : {ui->txtPartNo, ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtLocation})
        installEnterAsTab(box);
    // An input method would commit text past the key filter.
    ui->txtSfStore->setAttribute(Qt::WA_InputMethodEnabled, false);
    installQuantityKeyFilter(ui->txtSfStore, [this] {
        prompt::message(LangText(st_, msgid::kNotANumber), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
    });
    ui->txtPartNo->installEventFilter(this);
    ui->txtSfStore->installEventFilter(this);

    for (QLineEdit* box : {ui->txtPartNo, ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtLocation})
        limitChars(box);
    // The description column holds 100 characters; the multi-line box has no
    // length property of its own.
    limitChars(ui->txtPartDesc, kDescMax);
    return w;
}

void FrmPtNewIN::Form_Load() {
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
    ui->txtPartNo->setFocus();
}

QString FrmPtNewIN::caption() const { return widget() ? widget()->windowTitle() : kCaption; }

bool FrmPtNewIN::eventFilter(QObject* watched, QEvent* event) {
    if (!isLoaded())
        return false;
    if (watched == ui->txtPartNo && event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window counts; a box, another
        // window or the window closing does not.
        const QWidget* to = QApplication::focusWidget();
        if (to && to != ui->txtPartNo && widget()->isAncestorOf(to) && widget()->isVisible())
            txtPartNo_LostFocus();
    } else if (watched == ui->txtSfStore && event->type() == QEvent::FocusIn) {
        // Coming back from a message box or another window is not entering the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            txtSfStore_GotFocus();
    }
    return false;
}

void FrmPtNewIN::txtSfStore_GotFocus() {
    if (ui->txtSfStore->text().isEmpty())
        ui->txtSfStore->setText(QStringLiteral("1"));
    ui->txtSfStore->selectAll();
}

void FrmPtNewIN::txtPartNo_LostFocus() {
    try {
        const QVariant n =
            st_.gConn.scalar(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=?"), {ui->txtPartNo->text()});
        if (n.toLongLong() > 0) {
            prompt::message(LangText(st_, msgid::kCodeExists), caption(), prompt::Icon::Exclamation,
                            prompt::Buttons::Ok, prompt::Answer::Ok, widget());
            if (isLoaded())
                ui->txtPartNo->setFocus();
        }
    } catch (const std::exception& e) {
        // A warning only: the key on part_no still refuses a duplicate at the save.
        qCWarning(lcClient).noquote() << "new goods: code check on leaving the box:" << e.what();
    }
}

bool FrmPtNewIN::CheckInput() {
    auto refuse = [this](const QString& text, QLineEdit* focus) {
        prompt::message(text, caption(), prompt::Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        focus->setFocus();
        return false;
    };
    const QString code = ui->txtPartNo->text().trimmed();
    if (code.isEmpty())
        return refuse(QStringLiteral("请填写物品编码！"), ui->txtPartNo);
    if (charCount(code) < 3) {
        refuse(QStringLiteral("请填写正确的物品编码！"), ui->txtPartNo);
        ui->txtPartNo->setSelection(0, int(leftChars(ui->txtPartNo->text(), 3).size()));
        return false;
    }
    if (ui->txtPartName->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请填写物品名称！"), ui->txtPartName);
    if (ui->txtLocation->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请填写存放位置！"), ui->txtLocation);
    if (!isBlankOrNumber(ui->txtSfStore->text())) {
        // Pasted text passes the key filter: refused as a key would be.
        prompt::message(LangText(st_, msgid::kNotANumber), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        ui->txtSfStore->setFocus();
        return false;
    }
    return true;
}

void FrmPtNewIN::CleanTextBoxes() {
    for (QLineEdit* box : widget()->findChildren<QLineEdit*>()) {
        const QString t = cleanGoodsText(box->text());
        if (t != box->text())
            box->setText(t);
    }
    for (QPlainTextEdit* box : widget()->findChildren<QPlainTextEdit*>()) {
        const QString t = cleanGoodsText(box->toPlainText());
        if (t != box->toPlainText())
            box->setPlainText(t);
    }
}

void FrmPtNewIN::clearBoxes() {
    for (QLineEdit* box : widget()->findChildren<QLineEdit*>())
        box->clear();
    for (QPlainTextEdit* box : widget()->findChildren<QPlainTextEdit*>())
        box->clear();
}

void FrmPtNewIN::cmdSave_Click() {
    if (!isLoaded() || !CheckInput())
        return;
    try {
        const QString ts = NowText();
        CleanTextBoxes();
        // A lost reply is answered by the row itself: the code with this
        // save's name, time and filler.
        st_.gConn.executeFindingOut(
            QStringLiteral("INSERT INTO tb_part (part_no, part_name, part_desc, goods_model, mk_name, "
                           "safety_num, location, status, indate, filler) VALUES (?,?,?,?,?,?,?,'Y',?,?)"),
            {ui->txtPartNo->text(), ui->txtPartName->text(), ui->txtPartDesc->toPlainText(), ui->txtMchMod->text(),
             ui->txtMkName->text(), safetyValue(ui->txtSfStore->text()), ui->txtLocation->text(), ts, st_.gUserID},
            QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=? AND part_name=? AND indate=? AND filler=?"),
            {ui->txtPartNo->text(), ui->txtPartName->text(), ts, st_.gUserID});
    } catch (const odbc::DbError& e) {
        prompt::message(e.description(), caption(), prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok,
                        widget());
        return;
    } catch (const std::exception& e) {
        // Any other failure is shown too, so a refused save never looks like nothing happened.
        prompt::message(QString::fromUtf8(e.what()), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        return;
    }
    QString ok;
    try {
        ok = LangText(st_, msgid::kDone);
    } catch (const std::exception& e) {
        // The success box shows without its text.
        qCWarning(lcClient).noquote() << "new goods: success text" << msgid::kDone << ":" << e.what();
    }
    prompt::message(ok, QStringLiteral("新物品资料录入成功！"), prompt::Icon::Information, prompt::Buttons::Ok,
                    prompt::Answer::Ok, widget());
    if (!isLoaded())
        return;
    clearBoxes();
    ui->txtPartNo->setFocus();
}

void FrmPtNewIN::cmdCancel_Click() { unload(); }
