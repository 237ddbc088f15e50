#pragma once
// The language table: numbered texts fetched by id from gLangRs, and the
// captions of a window replaced from the rows of its Name.

#include <QString>

class QWidget;
struct AppState;

namespace odbc {
class Connection;
}

// Numbered text `id` in the current language, through a filter on gLangRs.
// Throws odbc::DbError (Usage) when gLangRs is not open, the row is missing or
// its text is NULL; the caller's error handling takes over.
QString LangText(AppState& st, int id);
// The same for a heading that may be empty (the goods list's columns): an
// empty or NULL text reads empty.
QString LangHeading(AppState& st, int id);

// Replaces the caption of `form` and of its push buttons, labels, menu items
// (QAction with an objectName; a menu's title is its menuAction), option
// buttons (QRadioButton) and tab pages (ctrlname "<TabWidget>_<i>") by the text
// of the one row of `table` whose formCol equals form->objectName() and whose
// ctrlCol equals the control's objectName. Zero or several rows change nothing;
// a NULL text empties the caption. Check boxes, group boxes, edit boxes, combo
// boxes, grids, tool buttons and status bars keep their texts. A tab widget's
// current tab is its last one afterwards. Stops silently at the first error.
// table and column names are identifiers; anything else changes nothing.
void LoadFormLanguage(odbc::Connection& conn, QWidget* form, const QString& table, const QString& formCol,
                      const QString& ctrlCol, const QString& langCol);
// The usual call: gConn, "tb_lang", "formname", "ctrlname", the current column.
void LoadFormLanguage(AppState& st, QWidget* form);
