/*
 * Edits or deletes one goods item. Form_Load fills the boxes from the code in st_.gEditPartNo and
 * keeps a snapshot of the box texts and of the loaded code. A save checks the input, cleans the
 * texts, compares them with the snapshot and updates the row named by the loaded code. A delete
 * asks first and then archives and removes the item through removeWithArchive. After either,
 * finish closes the window and calls refreshGoodsList so the opening list can re-query; an item
 * deleted elsewhere meanwhile gets no success box.
 */
#include "client/stock/FrmPtUpdDel.h"

#include "ui_FrmPtUpdDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowNames.h"
#include "client/stock/Goods.h"
#include "platform/prompt/Prompt.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

namespace {

const QString kCaption = QStringLiteral("物品资料修改与删除");
const QString kDoneTitle = QStringLiteral("物品资料修改与删除成功！");

}  // namespace

FrmPtUpdDel::FrmPtUpdDel(AppState& st) : MdiForm(st, wnd::FrmPtUpdDel) {}

FrmPtUpdDel::~FrmPtUpdDel() = default;

QWidget* FrmPtUpdDel::createControls() {
    auto* w = new QWidget;
    ui.setUp(*this, w);

    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmPtUpdDel::cmdSave_Click);
    connect(ui->cmdDel, &QPushButton::clicked, this, &FrmPtUpdDel::cmdDel_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPtUpdDel::cmdCancel_Click);

    for (QLineEdit* box : {ui->txtPartNo, ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtLocation})
        installEnterAsTab(box);
    // Runs on each refused key; failing to read the message text is only logged, so the key is
    // refused either way.
    installQuantityKeyFilter(ui->txtSfStore, [this] {
        try {
            feedback::refuse(*this, nullptr, LangText(st_, msgid::kNotANumber), caption(), prompt::Icon::Critical);
        } catch (const std::exception& e) {
            // no text to show; the key is refused all the same
            feedback::logFailure(e, "goods edit: safety stock key refusal");
        }
    });
    ui->txtSfStore->installEventFilter(this);
    // The description box is watched so that Enter moves on instead of starting a new line.
    ui->txtPartDesc->installEventFilter(this);

    for (QLineEdit* box : {ui->txtPartNo, ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtLocation})
        limitChars(box);
    limitChars(ui->txtPartDesc, goods::kDescChars);
    return w;
}

void FrmPtUpdDel::Form_Load() {
    LoadFormLanguage(st_, widget());
    // Reset before loading, so after a failed LoadPart both save and delete stop instead of
    // addressing an earlier item.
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
        // Return and Enter become a Tab; returning true keeps the plain-text box from inserting a
        // line break.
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

// A fixed order of seven texts: IsChanged compares them with loaded_ position by position, and
// CheckInput counts the non-empty ones.
std::array<QString, 7> FrmPtUpdDel::boxTexts() const {
    return {ui->txtPartNo->text(), ui->txtPartName->text(), ui->txtPartDesc->toPlainText(), ui->txtMchMod->text(),
            ui->txtMkName->text(), ui->txtSfStore->text(),  ui->txtLocation->text()};
}

// Returns false, leaving the boxes as they were, when the code is not on file or the read fails; a
// failure is logged, not shown. The snapshot is taken after every box is filled, so it holds the
// displayed texts, including the safety number as formatted by QString::number.
bool FrmPtUpdDel::LoadPart(const QString& partNo) {
    try {
        const std::optional<goods::Stored> item = goods::load(st_.gConn, partNo);
        if (!item)
            return false;
        const goods::Details& d = item->details;
        ui->txtPartNo->setText(item->partNo);
        ui->txtPartName->setText(d.partName);
        ui->txtPartDesc->setPlainText(d.partDesc);
        ui->txtMchMod->setText(d.goodsModel);
        ui->txtMkName->setText(d.mkName);
        ui->txtLocation->setText(d.location);
        ui->txtSfStore->setText(QString::number(d.safetyNum));
        loaded_ = boxTexts();
        loadedPartNo_ = item->partNo;
        hasLoaded_ = true;
        return true;
    } catch (const std::exception& e) {
        feedback::logFailure(e, "goods edit: loading the item");
        return false;
    }
}

// Stops at the first refusal. The trimmed code needs goods::kCodeMinChars characters. Then at
// least three of the seven untrimmed texts, code and safety stock included, must be non-empty:
// code, name and location alone pass, and a box holding only spaces counts as filled. Last, the
// safety stock must be blank or a number.
bool FrmPtUpdDel::CheckInput() {
    auto refuse = [this](int id, QWidget* focus = nullptr) {
        feedback::refuse(*this, focus, LangText(st_, id), caption(), prompt::Icon::Exclamation, feedback::Select::None);
        return false;
    };
    if (charCount(ui->txtPartNo->text().trimmed()) < goods::kCodeMinChars)
        return refuse(msgid::kCodeTooShort, ui->txtPartNo);
    int filled = 0;
    for (const QString& t : boxTexts())
        if (!t.isEmpty())
            ++filled;
    if (filled < 3)
        return refuse(msgid::kGoodsFieldsMissing);
    if (!isBlankOrNumber(ui->txtSfStore->text())) {
        // Pasted text passes the key filter: refused as a key would be.
        feedback::refuse(*this, ui->txtSfStore, LangText(st_, msgid::kNotANumber), caption(), prompt::Icon::Critical,
                         feedback::Select::None);
        return false;
    }
    return true;
}

void FrmPtUpdDel::CleanTextBoxes() {
    // The code box is read-only and names the loaded item; it is not rewritten.
    for (QLineEdit* box : {ui->txtPartName, ui->txtMchMod, ui->txtMkName, ui->txtSfStore, ui->txtLocation}) {
        const QString t = goods::cleanText(box->text());
        if (t != box->text())
            box->setText(t);
    }
    const QString d = goods::cleanText(ui->txtPartDesc->toPlainText());
    if (d != ui->txtPartDesc->toPlainText())
        ui->txtPartDesc->setPlainText(d);
}

// Runs after CleanTextBoxes, so cleaned texts are compared with the texts as loaded.
bool FrmPtUpdDel::IsChanged() const {
    // Blanks around a text are no change.
    const auto now = boxTexts();
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].trimmed() != loaded_[i].trimmed())
            return true;
    return false;
}

// Check, clean, compare, then write. Any exception, including one from LangText or a rethrown
// goods error, reaches the outer handler and is shown, and the success box only follows a returned
// update.
void FrmPtUpdDel::cmdSave_Click() {
    if (!isLoaded())
        return;
    try {
        if (!CheckInput())
            return;
        CleanTextBoxes();
        if (!IsChanged()) {
            feedback::refuse(*this, nullptr, LangText(st_, msgid::kGoodsUnchanged), caption());
            return;
        }
        // Without a loaded item there is no row to address, so the save stops without a message.
        if (!hasLoaded_)
            return;
        // Read before the write, so failing to read it stops the save before anything is stored.
        const QString ok = LangText(st_, msgid::kDone);
        try {
            goods::update(st_.gConn, loadedPartNo_,
                          {ui->txtPartName->text(), ui->txtPartDesc->toPlainText(), ui->txtMchMod->text(),
                           ui->txtMkName->text(), goods::safetyValue(ui->txtSfStore->text()), ui->txtLocation->text()});
        } catch (const goods::GoodsError& e) {
            if (e.code() != goods::GoodsError::Code::UnknownItem)
                throw;
            // Deleted meanwhile: nothing was saved, so no success is reported.
            feedback::showFailure(LangText(st_, msgid::kCodeNotOnFile), caption(), widget(),
                                  "goods edit: save of an item deleted meanwhile");
            return;
        }
        prompt::message(ok, kDoneTitle, prompt::Icon::Information, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        finish();
    } catch (const std::exception& e) {
        feedback::showFailure(e, caption(), widget(), "goods edit: save");
    }
}

void FrmPtUpdDel::cmdDel_Click() {
    if (!isLoaded() || ui->txtPartNo->text().isEmpty() || !hasLoaded_)
        return;
    try {
        // The question names the loaded code, not the text in the box.
        const QString question = QStringLiteral("part_no=") + loadedPartNo_ + LangText(st_, msgid::kAskDeleteGoods);
        if (prompt::message(question, caption(), prompt::Icon::Question, prompt::Buttons::YesNo, prompt::Answer::Yes,
                            widget()) != prompt::Answer::Yes)
            return;
        // Read before the delete, so a text failure cannot come after a completed delete.
        const QString ok = LangText(st_, msgid::kDone);
        try {
            // The busy cursor lasts only for the archive-and-delete call and ends before any
            // message box.
            BusyCursor busy;
            goods::removeWithArchive(st_.gConn, loadedPartNo_, NowText(), st_.gUserID);
        } catch (const goods::GoodsError& e) {
            if (e.code() == goods::GoodsError::Code::UnknownItem)
                return;  // deleted meanwhile: nothing left to delete
            throw;
        }
        prompt::message(ok, kDoneTitle, prompt::Icon::Information, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        finish();
    } catch (const std::exception& e) {
        feedback::showFailure(e, caption(), widget(), "goods edit: delete");
    }
}

void FrmPtUpdDel::cmdCancel_Click() { unload(); }

// The handler is copied into a local after unload and called from there; an empty one is skipped,
// so a window opened without a list just closes.
void FrmPtUpdDel::finish() {
    unload();
    const std::function<void()> refresh = refreshGoodsList;
    if (refresh)
        refresh();
}
