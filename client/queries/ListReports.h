#pragma once
// The printed reports of the six list windows and the low-stock report, each a
// window of its own over a section report. A report runs its statement each
// time it opens, so it always shows the owner's last search.

#include "client/foundation/MdiForm.h"
#include "client/queries/CriteriaBuilder.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"

#include <functional>
#include <memory>

class WindowRegistry;

namespace odbc {
class Connection;
}

enum class ListReport { DrJc, Drhz, Drinfo, Drzpd, Drkmx, Drmpd };

// The layout of a list report (titles, headings, boxes, rules; no data yet).
std::unique_ptr<report::Report> makeListReport(ListReport which);
// Runs the owner's last search into the report and sets its count line; a
// search that cannot run leaves the report without rows and N = 0.
void initialiseListReport(report::Report& r, ListReport which, odbc::Connection& c, const LastSearch& search);

// The low-stock report with its captions in language langIdx (1, 2, else 3).
std::unique_ptr<report::Report> makeWarningReport(short langIdx);
// The items whose current balance is below their safety stock.
void initialiseWarningReport(report::Report& r, odbc::Connection& c);

// A report as a window of the registry ("Drkmx", ..., "DrWarning"). Each
// opening, also of a report that is open already, makes the report afresh;
// closing the window lets its rows go.
class ReportWindow : public MdiForm {
    Q_OBJECT
public:
    using Build = std::function<std::unique_ptr<report::Report>()>;
    // build makes and fills the report (runs its statement).
    ReportWindow(AppState& st, const QString& name, Build build);
    bool opensInMdiArea() const override { return false; }
    report::Report* report() const { return report_.get(); }
    report::ReportPreview* preview() const;

protected:
    QWidget* createControls() override;
    void reopened() override;

private:
    // Makes the report and runs its statement: the long part of an opening.
    std::shared_ptr<report::Report> makeReport();

    Build build_;
    std::shared_ptr<report::Report> report_;
};

// Registry name of a list report ("DrJc", "Drhz", ...).
QString listReportName(ListReport which);
// Registers the six list reports (each over its owner window's last search)
// and the low-stock report "DrWarning".
void registerReportWindows(WindowRegistry& r);
