#include "client/stock/FrmPtNewIN.h"

#include "ui_FrmPtNewIN.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowNames.h"
#include "client/stock/Goods.h"
#include "platform/prompt/Prompt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const QString kCaption = QStringLiteral("新物品资料录入");

}  // namespace

FrmPtNewIN::FrmPtNewIN(AppState& st) : MdiForm(st, wnd::FrmPtNewIN) {}

FrmPtNewIN::~FrmPtNewIN() = default;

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
        feedback::refuse(*this, nullptr, LangText(st_, msgid::kNotANumber), caption(), prompt::Icon::Critical);
    });
    ui->txtPartNo->installEventFilter(this);
    ui->txtSfStore->installEventFilter(this);

    for (QLineEdit* box : {ui->txtPartNo, ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtLocation})
        limitChars(box);
    // The multi-line box has no length property of its own.
    limitChars(ui->txtPartDesc, goods::kDescChars);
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
        if (goods::exists(st_.gConn, ui->txtPartNo->text()))
            refuseExistingCode();
    } catch (const std::exception& e) {
        // A warning only: the save checks the code again.
        feedback::logFailure(e, "new goods: code check on leaving the box");
    }
}

void FrmPtNewIN::refuseExistingCode() {
    feedback::refuse(*this, ui->txtPartNo, LangText(st_, msgid::kCodeExists), caption(), prompt::Icon::Exclamation,
                     feedback::Select::None);
}

bool FrmPtNewIN::CheckInput() {
    auto refuse = [this](const QString& text, QLineEdit* focus) {
        feedback::refuse(*this, focus, text, caption(), prompt::Icon::Exclamation, feedback::Select::None);
        return false;
    };
    const QString code = ui->txtPartNo->text().trimmed();
    if (code.isEmpty())
        return refuse(QStringLiteral("请填写物品编码！"), ui->txtPartNo);
    if (charCount(code) < goods::kCodeMinChars) {
        refuse(QStringLiteral("请填写正确的物品编码！"), ui->txtPartNo);
        if (isLoaded())
            ui->txtPartNo->setSelection(0, int(leftChars(ui->txtPartNo->text(), goods::kCodeMinChars).size()));
        return false;
    }
    if (ui->txtPartName->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请填写物品名称！"), ui->txtPartName);
    if (ui->txtLocation->text().trimmed().isEmpty())
        return refuse(QStringLiteral("请填写存放位置！"), ui->txtLocation);
    if (!isBlankOrNumber(ui->txtSfStore->text())) {
        // Pasted text passes the key filter: refused as a key would be.
        feedback::refuse(*this, ui->txtSfStore, LangText(st_, msgid::kNotANumber), caption(), prompt::Icon::Critical,
                         feedback::Select::None);
        return false;
    }
    return true;
}

QList<QLineEdit*> FrmPtNewIN::lineBoxes() const {
    return {ui->txtPartNo, ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtSfStore, ui->txtLocation};
}

void FrmPtNewIN::CleanTextBoxes() {
    for (QLineEdit* box : lineBoxes()) {
        const QString t = goods::cleanText(box->text());
        if (t != box->text())
            box->setText(t);
    }
    const QString t = goods::cleanText(ui->txtPartDesc->toPlainText());
    if (t != ui->txtPartDesc->toPlainText())
        ui->txtPartDesc->setPlainText(t);
}

void FrmPtNewIN::clearBoxes() {
    for (QLineEdit* box : lineBoxes())
        box->clear();
    ui->txtPartDesc->clear();
}

void FrmPtNewIN::cmdSave_Click() {
    if (!isLoaded() || !CheckInput())
        return;
    try {
        // Registered since the box was left: by another workstation, or by
        // this window's own save whose outcome was unknown. The code as it
        // will be stored.
        if (goods::exists(st_.gConn, goods::cleanText(ui->txtPartNo->text()))) {
            refuseExistingCode();
            return;
        }
        const QString ts = NowText();
        CleanTextBoxes();
        goods::registerGoods(
            st_.gConn, {ui->txtPartNo->text(),
                        {ui->txtPartName->text(), ui->txtPartDesc->toPlainText(), ui->txtMchMod->text(),
                         ui->txtMkName->text(), goods::safetyValue(ui->txtSfStore->text()), ui->txtLocation->text()},
                        ts,
                        st_.gUserID});
    } catch (const std::exception& e) {
        // Registered between the check and the insert: the key refused it.
        if (auto* g = dynamic_cast<const goods::GoodsError*>(&e); g && g->code() == goods::GoodsCode::CodeExists)
            refuseExistingCode();
        else  // every failure is shown, so a refused save never looks like nothing happened
            feedback::showFailure(e, caption(), widget(), "new goods: save");
        return;
    }
    QString ok;
    try {
        ok = LangText(st_, msgid::kDone);
    } catch (const std::exception& e) {
        // The success box shows without its text.
        feedback::logFailure(e, "new goods: success text");
    }
    prompt::message(ok, QStringLiteral("新物品资料录入成功！"), prompt::Icon::Information, prompt::Buttons::Ok,
                    prompt::Answer::Ok, widget());
    if (!isLoaded())
        return;
    clearBoxes();
    ui->txtPartNo->setFocus();
}

void FrmPtNewIN::cmdCancel_Click() { unload(); }
