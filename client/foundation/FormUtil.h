#pragma once
// Small routines the client windows share: the full-width clean-up of typed
// texts, the movement time stamp, the placement of entry windows, Enter-as-Tab
// and the quantity key filter.

#include <QDateTime>
#include <QString>

#include <cmath>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QListWidget;
class QWidget;
class MdiForm;

// Replaces "," "'" "(" ")" by "，" "“" "（" "）" everywhere; returns the result
// and leaves it in text (callers write it back into their control).
QString ToFullWidth(QString& text);
// The same on a copy (for temporaries and const texts).
QString ToFullWidthCopy(const QString& text);

// The time stamp of stored rows: always year-first, "yyyy-M-d hh:mm", no seconds,
// whatever the locale. "2000-1-1" when the clock cannot be read.
QString NowText();
QString NowText(const QDateTime& at);

// Twips (1440 per inch) to pixels at the widget's (or the primary screen's)
// logical DPI.
int twipsToPixelsX(int twips, const QWidget* w = nullptr);
int twipsToPixelsY(int twips, const QWidget* w = nullptr);

// The placement rule of the entry windows: moves the loaded window (its MDI
// sub-window when it has one) to 1000 twips from the left and 600 twips from
// the top of the main window's client area. Call it at the end of Form_Load,
// after LoadFormLanguage. Does nothing when the form is not loaded.
// It also makes the form large enough for its visible controls (fitToControls).
void placeWindow(MdiForm& form);
void placeWindow(QWidget* w);
// Grows a form (its MDI sub-window when it has one) so that its visible
// controls fit: a form laid out by positions with the left/top margin repeated
// right/bottom, a form with a layout to its layout's minimum size.
void fitToControls(QWidget* w);

// Widens the list (never narrows it below its design width) so that its
// longest line shows whole, without scrolling. placeWindow then grows the
// window to fit.
void fitListToLines(QListWidget* list);

// Moves the focus to the next control in tab order from `from` (the sent Tab
// keystroke); returns at once, the focus has moved when it returns.
void sendTab(QWidget* from);

// Enter/Return in the box moves the focus to the next control in tab order.
// When canMove is given, Enter moves on only while it returns true (the key is
// swallowed either way). Other keys pass. The filter is owned by the box.
void installEnterAsTab(QLineEdit* box, std::function<bool()> canMove = {});

// Keys of the platform the windows come from: Enter presses the focused push
// button as Space does; a button without focus never reacts to Enter, and no
// button to Esc. Applies to the buttons the form holds now.
void pressFocusedButtonsByEnter(QWidget* form);

// True for the characters a quantity box takes: "-", ".", "/" and "0"-"9".
bool isQuantityChar(QChar c);

// The quantity / safety-stock key filter. For every key that produces a
// character (and Backspace, and Enter):
//   - "-", ".", "/" and digits pass to the box;
//   - Enter moves the focus on (sendTab) when enterMovesOn() says so (default:
//     the number at the start of the box's text is above 0), else it is refused;
//   - every other key, Backspace included, is swallowed and onRefused() runs
//     (the window shows its message there, e.g. with the critical icon).
// Navigation keys (arrows, Home/End, Tab, Delete) and shortcuts without text
// pass untouched. The filter is owned by the box.
void installQuantityKeyFilter(QLineEdit* box, std::function<void()> onRefused, std::function<bool()> enterMovesOn = {});

// The number at the start of a text (leading blanks skipped, an optional sign,
// digits with one optional decimal point); 0 when there is none. "12abc" -> 12,
// "-3.5/2" -> -3.5, "abc" -> 0, "." -> 0. The value of readNumber().
double leadingNumber(const QString& text);

// How every box that takes a number reads it (quantities, price, safety stock,
// rate, the correction time limit), so that all of them refuse the same texts.
struct TypedNumber {
    // The number at the start of the text, as leadingNumber; plus or minus
    // infinity when it has too many digits for a double.
    double value = 0;
    // The text is that number and nothing else: blanks around it, an optional
    // sign, digits with at most one point. "12", "-3", "1.5", ".5", "5." are;
    // "", ".", "-", "1/2", "12abc", "1e3", "nan" and "inf" are not.
    bool plain = false;
    // A plain number that a double holds: what a box may use as it stands.
    bool usable() const { return plain && std::isfinite(value); }
};
TypedNumber readNumber(const QString& text);

// An empty text or a usable number (a box that may stay empty, as the safety
// stock).
bool isBlankOrNumber(const QString& text);

// User texts are counted and cut in characters (code points), never in UTF-16
// units, so a character outside the basic plane (an emoji, a rare ideograph)
// counts once, is never split, and a limit means what the user sees. The
// database's text columns count the same way.
int charCount(const QString& text);
// The first n characters of text (all of it when it is shorter).
QString leftChars(const QString& text, int n);
// The text without its leading and trailing spaces; tabs and line breaks
// stay (a reason of line breaks counts as written).
QString trimSpaces(const QString& text);
// Holds a box to maxChars characters. A QLineEdit's own maxLength counts UTF-16
// units, so it is lifted and a validator cuts what is typed, pasted or set
// beyond the limit the way maxLength does (the end of the insert goes);
// maxChars < 0 takes the box's designed maxLength as the limit. The multi-line
// box keeps its first maxChars characters.
void limitChars(QLineEdit* box, int maxChars = -1);
void limitChars(QPlainTextEdit* box, int maxChars);
