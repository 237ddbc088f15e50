#include "client/foundation/FormUtil.h"

#include "client/foundation/MdiForm.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

QString ToFullWidth(QString& text) {
    text.replace(QLatin1Char(','), QChar(0xFF0C));
    text.replace(QLatin1Char('\''), QChar(0x201C));
    text.replace(QLatin1Char('('), QChar(0xFF08));
    text.replace(QLatin1Char(')'), QChar(0xFF09));
    return text;
}

QString ToFullWidthCopy(const QString& text) {
    QString t = text;
    return ToFullWidth(t);
}

QString NowText(const QDateTime& at) {
    if (!at.isValid())
        return QStringLiteral("2000-1-1");
    // Fixed format: the database reads it as a date-time whatever the locale.
    return QLocale::c().toString(at, QStringLiteral("yyyy-M-d hh:mm"));
}

QString NowText() { return NowText(QDateTime::currentDateTime()); }

namespace {

double dpiX(const QWidget* w) {
    if (w)
        return w->logicalDpiX();
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double dpiY(const QWidget* w) {
    if (w)
        return w->logicalDpiY();
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

}  // namespace

int twipsToPixelsX(int twips, const QWidget* w) { return qRound(twips * dpiX(w) / 1440.0); }
int twipsToPixelsY(int twips, const QWidget* w) { return qRound(twips * dpiY(w) / 1440.0); }

void fitToControls(QWidget* w) {
    if (!w)
        return;
    QSize need;
    if (w->layout()) {
        // Its sub-window was sized before Form_Load filled the controls.
        need = w->minimumSizeHint();
    } else {
        // A form laid out by positions has no size hint, so its sub-window comes
        // up collapsed: give it room for its controls, with the left/top margin mirrored.
        const QRect cr = w->childrenRect();
        if (cr.isEmpty())
            return;
        need = QSize(cr.right() + 1 + qMax(cr.left(), 8), cr.bottom() + 1 + qMax(cr.top(), 8));
    }
    if (!need.isValid())
        return;
    if (w->width() >= need.width() && w->height() >= need.height())
        return;
    const QSize target = need.expandedTo(w->size());
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        sub->resize(sub->size() + (target - w->size()));
    else
        w->resize(target);
}

void fitListToLines(QListWidget* list) {
    if (!list)
        return;
    int widest = 0;
    const QFontMetrics fm = list->fontMetrics();
    for (int i = 0; i < list->count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(list->item(i)->text()));
    // The item's own margins, the frame and room for a vertical scroll bar.
    const int margins = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
    const int need = widest + margins + 2 * list->frameWidth() +
                     list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    if (need > list->minimumWidth())
        list->setMinimumWidth(need);
}

void placeWindow(QWidget* w) {
    if (!w)
        return;
    fitToControls(w);
    // Inside the MDI area the sub-window is what moves; its coordinates are
    // already those of the area's client rectangle.
    QWidget* target = w;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        target = sub;
    target->move(twipsToPixelsX(1000, target), twipsToPixelsY(600, target));
}

void placeWindow(MdiForm& form) { placeWindow(form.widget()); }

void sendTab(QWidget* from) {
    if (!from)
        return;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(from, &tab);
}

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

class EnterAsTabFilter : public QObject {
public:
    EnterAsTabFilter(QLineEdit* box, std::function<bool()> canMove)
        : QObject(box), box_(box), canMove_(std::move(canMove)) {}

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == box_ && e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (isEnter(k->key())) {
                if (!canMove_ || canMove_())
                    sendTab(box_);
                return true;
            }
        }
        return false;
    }

private:
    QPointer<QLineEdit> box_;
    std::function<bool()> canMove_;
};

class QuantityKeyFilter : public QObject {
public:
    QuantityKeyFilter(QLineEdit* box, std::function<void()> onRefused,
                      std::function<bool()> enterMovesOn)
        : QObject(box), box_(box), onRefused_(std::move(onRefused)),
          enterMovesOn_(std::move(enterMovesOn)) {}

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != box_ || e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        if (isEnter(key)) {
            const bool move = enterMovesOn_ ? enterMovesOn_() : leadingNumber(box_->text()) > 0;
            if (move)
                sendTab(box_);
            else
                refuse();
            return true;
        }
        if (key == Qt::Key_Backspace) {
            refuse();
            return true;
        }
        switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            return false;
        default:
            break;
        }
        const QString t = k->text();
        if (t.isEmpty())
            return false;  // modifiers and function keys make no character
        for (QChar c : t) {
            if (!isQuantityChar(c)) {
                refuse();
                return true;
            }
        }
        return false;
    }

private:
    void refuse() {
        if (onRefused_)
            onRefused_();
    }

    QPointer<QLineEdit> box_;
    std::function<void()> onRefused_;
    std::function<bool()> enterMovesOn_;
};

}  // namespace

void installEnterAsTab(QLineEdit* box, std::function<bool()> canMove) {
    if (box)
        box->installEventFilter(new EnterAsTabFilter(box, std::move(canMove)));
}

void pressFocusedButtonsByEnter(QWidget* form) {
    if (!form)
        return;
    // Outside a dialog an auto-default button takes Enter only while it has the
    // focus, and it makes no other control's Enter a press.
    for (QPushButton* b : form->findChildren<QPushButton*>())
        b->setAutoDefault(true);
}

bool isQuantityChar(QChar c) {
    const ushort u = c.unicode();
    return u >= '-' && u <= '9';  // "-" "." "/" and the digits, codes 45 to 57
}

void installQuantityKeyFilter(QLineEdit* box, std::function<void()> onRefused,
                              std::function<bool()> enterMovesOn) {
    if (box)
        box->installEventFilter(
            new QuantityKeyFilter(box, std::move(onRefused), std::move(enterMovesOn)));
}

double leadingNumber(const QString& text) {
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    bool digits = false, point = false;
    while (i < n) {
        const QChar c = text[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            digits = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
        ++i;
    }
    if (!digits)
        return 0;
    bool ok = false;
    QString num = text.mid(start, i - start);
    if (num.endsWith(QLatin1Char('.')))
        num.chop(1);
    const double v = QLocale::c().toDouble(num, &ok);
    return ok ? v : 0;
}
