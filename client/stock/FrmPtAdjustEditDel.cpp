/*
 * Adjustment correction window on the CorrectionWindow base. Its reference box is a multi-line
 * reason edit (txtRefNo), so it overrides the accessors that read, write and enable that box, each
 * of which does nothing, or returns an empty string, while the window is unloaded. A local filter
 * makes Enter in the reason move focus on. Its CheckInput() checks the code exists, converts the
 * reason to full width and requires a numeric quantity, with no limit check.
 */
#include "client/stock/FrmPtAdjustEditDel.h"

#include "ui_FrmPtAdjustEditDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"
#include "platform/prompt/Prompt.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace {

const QString kCaption = QStringLiteral("调整修改与删除");
// The title of the success box after a save and after a delete alike.
const QString kDoneTitle = QStringLiteral("调整修改与删除成功！");

// Enter in the reason box moves on instead of starting a new line.
class ReasonEnterFilter : public QObject {
public:
    // The box is the filter's parent, so the filter is deleted along with the box.
    explicit ReasonEnterFilter(QPlainTextEdit* box) : QObject(box), box_(box) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == box_ && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                sendTab(box_);
                // Consuming the key keeps the edit from inserting a new line.
                return true;
            }
        }
        // Every other event reaches the box unchanged.
        return false;
    }

private:
    QPlainTextEdit* box_;
};

}  // namespace

FrmPtAdjustEditDel::FrmPtAdjustEditDel(AppState& st)
    : CorrectionWindow(st, wnd::FrmPtAdjustEditDel,
                       {ledger::Kind::Adjust, kCaption, QString(), kDoneTitle, kDoneTitle, false}) {}

FrmPtAdjustEditDel::~FrmPtAdjustEditDel() = default;

QWidget* FrmPtAdjustEditDel::createControls() {
    QWidget* w = setUpControls(ui, &Ui::FrmPtAdjustEditDel::cmdSch);
    ui->txtRefNo->installEventFilter(new ReasonEnterFilter(ui->txtRefNo));
    return w;
}

// Reads as an empty string while unloaded or before the Ui exists.
QString FrmPtAdjustEditDel::refText() const { return ui && isLoaded() ? ui->txtRefNo->toPlainText() : QString(); }

void FrmPtAdjustEditDel::setRefText(const QString& t) {
    if (ui && isLoaded())
        ui->txtRefNo->setPlainText(t);
}

void FrmPtAdjustEditDel::setRefEnabled(bool on) {
    if (!ui || !isLoaded())
        return;
    // A disabled box is drawn as a flat plain frame, an enabled one as a sunken styled panel.
    ui->txtRefNo->setFrameShape(on ? QFrame::StyledPanel : QFrame::Box);
    ui->txtRefNo->setFrameShadow(on ? QFrame::Sunken : QFrame::Plain);
    ui->txtRefNo->setEnabled(on);
}

// Refusals come from the base helpers; the reason is converted before the quantity check, so it is
// converted even when the quantity fails.
bool FrmPtAdjustEditDel::CheckInput() {
    if (!checkPartExists())
        return false;
    refToFullWidth();
    return checkQtyIsNumber();
}
