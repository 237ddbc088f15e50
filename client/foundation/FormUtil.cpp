/*
 * Shared helpers for the client's forms: text clean-up and time stamps, twip-to-pixel conversion
 * with window sizing and placement, key filters installed on line edits, and number and character
 * routines. placeWindow calls fitToControls before it moves the window, so the size is settled
 * before the position. Both key filters are QObjects parented to their box, and both turn an
 * accepted Enter into sendTab; the quantity filter's default Enter rule goes through
 * leadingNumber, which is readNumber's value. charCount and leftChars count a surrogate pair as
 * one character, and the validator and both limitChars overloads build on them.
 */
#include "client/foundation/FormUtil.h"

#include "client/foundation/MdiForm.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QValidator>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

// Edits text in place and also returns the result, so callers can either write the argument back
// or use the return value.
QString ToFullWidth(QString& text) {
    text.replace(QLatin1Char(','), QChar(0xFF0C));
    text.replace(QLatin1Char('\''), QChar(0x201C));
    text.replace(QLatin1Char('('), QChar(0xFF08));
    text.replace(QLatin1Char(')'), QChar(0xFF09));
    return text;
}

// Works on a local copy, so the caller's text is left as it was.
QString ToFullWidthCopy(const QString& text) {
    QString t = text;
    return ToFullWidth(t);
}

QString NowText(const QDateTime& at) {
    // An invalid date-time gives the fixed fallback text rather than an empty string.
    if (!at.isValid())
        return QStringLiteral("2000-1-1");
    // Fixed format: the database reads it as a date-time whatever the locale.
    return QLocale::c().toString(at, QStringLiteral("yyyy-M-d hh:mm"));
}

QString NowText() { return NowText(QDateTime::currentDateTime()); }

namespace {

// A widget's own logical DPI comes first; without a widget the primary screen's is used, and 96
// when there is no primary screen.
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

// Rounded to the nearest pixel: at 96 DPI, 1000 twips give 1000*96/1440 = 66.67, so 67 px, and 600
// twips give exactly 40 px.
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
        // childrenRect's right and bottom are inclusive, hence the +1. Children spanning x 10 to
        // 209 need 209+1+10 = 220 px of width; a left edge of 3 still leaves an 8 px margin on the
        // right.
        need = QSize(cr.right() + 1 + qMax(cr.left(), 8), cr.bottom() + 1 + qMax(cr.top(), 8));
    }
    // A layout that gives no minimum size hint yields an invalid size, and the form is left alone.
    if (!need.isValid())
        return;
    // The form only ever grows; a form already large enough in both directions keeps its size.
    if (w->width() >= need.width() && w->height() >= need.height())
        return;
    // expandedTo keeps the larger value of each side, so growing the width leaves a sufficient
    // height as it is.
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
    // Only item texts are measured, in the list's own font.
    for (int i = 0; i < list->count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(list->item(i)->text()));
    // The item's own margins, the frame and room for a vertical scroll bar.
    const int margins = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
    const int need = widest + margins + 2 * list->frameWidth() +
                     list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Only raises the minimum width, so a wider design width is kept.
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
    // For a form inside an MDI sub-window, the sub-window is the widget that gets moved.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        target = sub;
    target->move(twipsToPixelsX(1000, target), twipsToPixelsY(600, target));
}

void placeWindow(MdiForm& form) { placeWindow(form.widget()); }

void sendTab(QWidget* from) {
    if (!from)
        return;
    // sendEvent delivers the key press at once, so by the time this returns the receiver has
    // already handled the Tab.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QCoreApplication::sendEvent(from, &tab);
}

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

class EnterAsTabFilter : public QObject {
public:
    // Parented to the box, so the filter is deleted together with it; box_ is a QPointer and reads
    // null once the box is gone.
    EnterAsTabFilter(QLineEdit* box, std::function<bool()> canMove)
        : QObject(box), box_(box), canMove_(std::move(canMove)) {}

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == box_ && e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (isEnter(k->key())) {
                // With no canMove, Enter always moves on. Returning true swallows the key either
                // way, so the line edit itself never handles this Enter.
                if (!canMove_ || canMove_())
                    sendTab(box_);
                return true;
            }
        }
        // Every other event and key reaches the box as usual.
        return false;
    }

private:
    QPointer<QLineEdit> box_;
    std::function<bool()> canMove_;
};

class QuantityKeyFilter : public QObject {
public:
    QuantityKeyFilter(QLineEdit* box, std::function<void()> onRefused, std::function<bool()> enterMovesOn)
        : QObject(box), box_(box), onRefused_(std::move(onRefused)), enterMovesOn_(std::move(enterMovesOn)) {}

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != box_ || e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        if (isEnter(key)) {
            // By default Enter moves on only when the leading number is above 0: "3/4" moves (3),
            // while "0", "-2" and an empty box are refused.
            const bool move = enterMovesOn_ ? enterMovesOn_() : leadingNumber(box_->text()) > 0;
            if (move)
                sendTab(box_);
            else
                refuse();
            return true;
        }
        // Backspace is tested before the navigation keys, so it is always swallowed and refused.
        if (key == Qt::Key_Backspace) {
            refuse();
            return true;
        }
        // These keys reach the box without calling onRefused.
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
        // Every character of the key's text must be a quantity character; a single other one
        // refuses the whole key.
        for (QChar c : t) {
            if (!isQuantityChar(c)) {
                refuse();
                return true;
            }
        }
        // Only the set of characters is checked here, not their order or how many there are.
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

// The filter's parent is the box, which owns it; a null box installs nothing.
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

void installQuantityKeyFilter(QLineEdit* box, std::function<void()> onRefused, std::function<bool()> enterMovesOn) {
    if (box)
        box->installEventFilter(new QuantityKeyFilter(box, std::move(onRefused), std::move(enterMovesOn)));
}

double leadingNumber(const QString& text) { return readNumber(text).value; }

TypedNumber readNumber(const QString& text) {
    // Only space and tab count as blanks.
    auto blank = [&](int at) { return text[at] == QLatin1Char(' ') || text[at] == QLatin1Char('\t'); };
    TypedNumber out;
    int i = 0;
    const int n = int(text.size());
    while (i < n && blank(i))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    std::string digits;  // the number without its sign, as from_chars reads it
    bool point = false, any = false, wholePartNonZero = false;
    // Collects digits and at most one point. A second point or any other character ends the scan:
    // "-3.5/2" reads "3.5" and stops at '/'.
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            any = true;
            // Records a non-zero digit before the point, which later tells an overflowing number
            // apart from one too small to represent.
            if (!point && c != u'0')
                wholePartNonZero = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
        digits += char(c);
        ++i;
    }
    // No digit at all, as in "", "-" or ".", returns value 0 with plain false.
    if (!any)
        return out;
    int rest = i;
    while (rest < n && blank(rest))
        ++rest;
    // plain only when nothing but blanks follows the number: "12abc" gives value 12 with plain
    // false.
    out.plain = rest == n;
    // The text is normalised so both ends hold digits: ".5" becomes "0.5" and "5." becomes "5".
    if (digits.front() == '.')
        digits.insert(digits.begin(), '0');
    if (digits.back() == '.')
        digits.pop_back();
    double v = 0;
    // digits never holds a sign, so v is never negative here.
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range)
        // Too many digits for a double: beyond its range, or too small to tell from 0.
        v = wholePartNonZero ? std::numeric_limits<double>::infinity() : 0.0;
    else if (r.ec != std::errc())
        v = 0;
    // The sign is applied after parsing, so an infinity keeps its sign as well.
    out.value = negative ? -v : v;
    return out;
}

// Only a zero-length text counts as blank; "  " holds no number and returns false.
bool isBlankOrNumber(const QString& text) { return text.isEmpty() || readNumber(text).usable(); }

namespace {

// Length of the character that ends just before position i.
int charBefore(const QString& text, int i) {
    // Example: in "a" followed by a surrogate pair, at i = 3 the pair ends just before, so 2 is
    // returned; a lone low surrogate counts as 1.
    return i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate() ? 2 : 1;
}

// Never rejects input: it cuts the excess and then reports Acceptable.
class CharLimitValidator : public QValidator {
public:
    CharLimitValidator(int maxChars, QObject* parent) : QValidator(parent), max_(maxChars) {}
    State validate(QString& input, int& pos) const override {
        int excess = charCount(input) - max_;
        if (excess <= 0)
            return Acceptable;
        // The characters just before the cursor are the end of what was
        // typed or pasted: they go, as maxLength drops the end of an insert.
        int start = std::clamp(pos, 0, int(input.size()));
        const int end = start;
        // Walks back from the cursor one character per excess unit, stepping two units over a
        // pair. With max 5, "abcdXYZ" and pos 7, excess is 2, so "YZ" is removed, leaving "abcdX"
        // with pos 5.
        for (; excess > 0 && start > 0; --excess)
            start -= charBefore(input, start);
        input.remove(start, end - start);
        pos = start;
        // When the cursor sits too near the start to remove enough, the remaining excess is cut
        // from the end with leftChars.
        if (excess > 0)
            input = leftChars(input, max_);
        return Acceptable;
    }

private:
    int max_;
};

}  // namespace

int charCount(const QString& text) {
    int n = 0;
    // A surrogate pair counts once; a lone surrogate counts as one character.
    for (int i = 0; i < text.size(); ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return n;
}

QString leftChars(const QString& text, int n) {
    int i = 0;
    for (int taken = 0; taken < n && i < text.size(); ++taken)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return text.left(i);
}

QString trimSpaces(const QString& text) {
    qsizetype b = 0, e = text.size();
    // Only ' ' is stripped, unlike QString::trimmed.
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

void limitChars(QLineEdit* box, int maxChars) {
    // A negative limit takes the maxLength the box currently has.
    if (maxChars < 0)
        maxChars = box->maxLength();
    box->setMaxLength(32767);  // QLineEdit's own default: no limit in units
    // The validator is parented to the box.
    box->setValidator(new CharLimitValidator(maxChars, box));
}

void limitChars(QPlainTextEdit* box, int maxChars) {
    // The setPlainText inside this handler fires textChanged again; that call finds the text
    // within the limit and returns at once.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, maxChars] {
        const QString t = box->toPlainText();
        if (charCount(t) <= maxChars)
            return;
        const QString kept = leftChars(t, maxChars);
        QTextCursor c = box->textCursor();
        // The cursor keeps its UTF-16 position, clamped to the end of the kept text.
        const int pos = std::min<int>(c.position(), kept.size());
        // setPlainText moves the cursor and clears the undo history, so the cursor is restored
        // afterwards.
        box->setPlainText(kept);
        c = box->textCursor();
        c.setPosition(pos);
        box->setTextCursor(c);
    });
}
