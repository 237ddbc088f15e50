/*
 * Reads captions and texts from the language tables. LangText and LangHeading filter the shared
 * recordset gLangRs to one numbered row and read the current language's column. LoadFormLanguage
 * queries the caption table for the window's object name, builds a case-insensitive map from
 * control name to text, and applies it to the window title, tabs, push and radio buttons, labels
 * and actions. Names with more than one row are not applied. Failures are logged, and the window
 * keeps the captions set so far.
 */
#include "client/foundation/Language.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Log.h"
#include "platform/odbc/Odbc.h"

#include <QAction>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

namespace {

// The client always shows Simplified Chinese; before the login window has set
// the language index, that is the column too.
QString currentColumn(const AppState& st) {
    const QString c = st.langColumn();
    return c.isEmpty() ? QStringLiteral("chs") : c;
}

// gLangRs on the row of id, or the error that it is missing.
odbc::Recordset& numberedRow(odbc::Recordset& rs, int id) {
    // The filter is left set on the shared recordset after this returns.
    rs.setFilter(QStringLiteral("id"), QVariant(qlonglong(id)));
    if (rs.eof())
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("语言表中没有第 %1 号文字").arg(id));
    return rs;
}

}  // namespace

// Throws when the recordset is not open, the row is missing or the cell is null, so callers never
// get a silent empty text.
QString LangText(AppState& st, int id) {
    if (!st.gLangRs)
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("语言表未打开 (%1)").arg(id));
    const QVariant v = numberedRow(*st.gLangRs, id).field(currentColumn(st));
    if (v.isNull() || !v.isValid())
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("语言表第 %1 号文字为空").arg(id));
    return v.toString();
}

// Uses langColumn with no fallback column; a missing row throws, but a null cell gives an empty
// string.
QString LangHeading(AppState& st, int id) {
    if (!st.gLangRs)
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("语言表未打开"));
    const QVariant v = numberedRow(*st.gLangRs, id).field(st.langColumn());
    return (v.isNull() || !v.isValid()) ? QString(QLatin1String("")) : v.toString();
}

namespace {

// Accepts a letter or underscore followed by letters, digits and underscores; only names that
// match are formatted into the SQL text.
bool isIdentifier(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// Caption rows of one window by control name (case-insensitive, as the
// recordset filter matches); a name with several rows is ambiguous.
struct Captions {
    struct Entry {
        int count = 0;
        QString text;
    };
    // Keys are lower-cased control names.
    QHash<QString, Entry> byName;

    bool lookup(const QString& name, QString& text) const {
        if (name.isEmpty())
            return false;
        auto it = byName.constFind(name.toLower());
        // A name with two or more rows is never applied.
        if (it == byName.constEnd() || it->count != 1)
            return false;
        text = it->text;
        return true;
    }
};

// Controls of the toolbar and the status bar keep their texts.
bool insideBar(QObject* o, QWidget* form) {
    // Walks up the parent chain until it reaches the form.
    for (QObject* p = o; p && p != form; p = p->parent())
        if (qobject_cast<QToolBar*>(p) || qobject_cast<QStatusBar*>(p))
            return true;
    return false;
}

void applyCaptions(QWidget* form, const Captions& caps) {
    QString t;
    if (caps.lookup(form->objectName(), t))
        form->setWindowTitle(t);

    const QList<QObject*> all = form->findChildren<QObject*>();
    for (QObject* o : all) {
        const QString name = o->objectName();
        if (name.isEmpty())
            continue;
        if (insideBar(o, form))
            continue;
        // Tab texts are keyed by name, underscore and index, for example name_0. Each tab is made
        // current in turn, so the last tab is left current.
        if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                if (caps.lookup(name + QLatin1Char('_') + QString::number(i), t))
                    tabs->setTabText(i, t);
            }
        } else if (qobject_cast<QPushButton*>(o) || qobject_cast<QRadioButton*>(o)) {
            if (caps.lookup(name, t))
                static_cast<QAbstractButton*>(o)->setText(t);
        } else if (auto* label = qobject_cast<QLabel*>(o)) {
            if (caps.lookup(name, t))
                label->setText(t);
        } else if (auto* action = qobject_cast<QAction*>(o)) {
            // Separators keep their empty text.
            if (!action->isSeparator() && caps.lookup(name, t))
                action->setText(t);
        }
    }
}

}  // namespace

void LoadFormLanguage(odbc::Connection& conn, QWidget* form, const QString& table, const QString& formCol,
                      const QString& ctrlCol, const QString& langCol) {
    if (!form || !isIdentifier(table) || !isIdentifier(formCol) || !isIdentifier(ctrlCol) || !isIdentifier(langCol))
        return;
    try {
        // Identifiers are checked above; the window's Name is a bound value.
        odbc::Recordset rs = conn.query(
            QStringLiteral("select %1 as ctrl, %2 as txt from %3 where %4 = ?").arg(ctrlCol, langCol, table, formCol),
            {form->objectName()});
        Captions caps;
        const int ctrl = rs.fieldIndex(QStringLiteral("ctrl")), txt = rs.fieldIndex(QStringLiteral("txt"));
        for (int r = 0; r < rs.recordCount(); ++r) {
            const QVariant c = rs.value(r, ctrl);
            if (c.isNull() || !c.isValid())
                continue;
            // Every row with a name is counted, whatever its text, so a duplicate raises the count
            // to 2.
            Captions::Entry& e = caps.byName[c.toString().toLower()];
            ++e.count;
            const QVariant v = rs.value(r, txt);
            // A null text is stored as an empty string and is applied as an empty caption.
            e.text = (v.isNull() || !v.isValid()) ? QString() : v.toString();
        }
        applyCaptions(form, caps);
    } catch (const std::exception& e) {
        // Captions set so far stay; the window loads on.
        qCWarning(lcClient) << "captions of" << form->objectName() << "not loaded:" << e.what();
    } catch (...) {
        qCWarning(lcClient) << "captions of" << form->objectName() << "not loaded: unknown error";
    }
}

// Uses the standard caption table and columns, in the current language's column.
void LoadFormLanguage(AppState& st, QWidget* form) {
    LoadFormLanguage(st.gConn, form, QStringLiteral("tb_lang"), QStringLiteral("formname"), QStringLiteral("ctrlname"),
                     currentColumn(st));
}
