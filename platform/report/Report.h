#pragma once
// Section reports: a report header, a page header repeated on every page, one
// detail section per row of a recordset, a page footer and a report footer.
// Sections hold labels, text boxes bound to a field by name (case-insensitive)
// and lines, all placed in twips. A report prints, renders to PDF, and shows
// itself in a modeless preview window from which the user prints.
//
// Pages are never built ahead: every detail section has the same height, so
// where each page's rows begin follows from the section heights alone, and a
// page is drawn only when it is shown or printed.

#include "platform/odbc/Odbc.h"

#include <QPageLayout>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QWidget;

namespace report {

struct Item {
    enum class Kind { Label, TextBox, Line };
    Kind kind = Kind::Label;
    QString name;
    QString text;                                  // a label's caption
    QString field;                                 // a text box's bound field
    int left = 0, top = 0, width = 0, height = 0;  // twips; a line is horizontal, `width` long
    Qt::Alignment align = Qt::AlignLeft;
    int pointSize = 9;
};

struct Section {
    QString name;
    int height = 0;  // twips
    std::vector<Item> items;
};

// Which rows fall on which page, for a page of a given height.
struct Pagination {
    int rows = 0;
    int firstPageRows = 0;  // rows under the report header and page header of page 1
    int perPage = 0;        // rows on each later page
    int pages = 1;
    int firstRow(int page) const;
    int rowCount(int page) const;
    bool hasReportFooter(int page) const { return page == pages - 1; }
};

class Report {
public:
    enum Part { ReportHeader = 0, PageHeader, Detail, PageFooter, ReportFooter };

    // A text too wide for its box runs on into the free space to its right
    // (up to the next text of its line in its section, or the margin); one too
    // wide for that too is set smaller down to this size, then cut with an
    // ellipsis. Nothing is clipped.
    static constexpr double kMinPointSize = 6.0;

    Report();
    ~Report();

    QString caption;                // the preview window's title
    QSize windowTwips{9000, 6000};  // the preview window's client area
    QString fontFamily = QStringLiteral("宋体");
    Section sections[5];

    Section& section(Part p) { return sections[p]; }
    // The item of that name in any section; nullptr when there is none.
    Item* item(const QString& name);
    const Item* item(const QString& name) const;
    void addLabel(Part p, const QString& name, const QString& text, int left, int top, int width, int height,
                  Qt::Alignment align = Qt::AlignLeft, int pointSize = 9);
    void addBox(Part p, const QString& name, int left, int top, int width, int height,
                Qt::Alignment align = Qt::AlignLeft);
    void addLine(Part p, const QString& name, int left, int top, int length);
    // Binds a detail box to a field; false when no box has that name.
    bool bind(const QString& boxName, const QString& field);

    void setDataSource(std::shared_ptr<odbc::Recordset> rs) { data_ = std::move(rs); }
    const std::shared_ptr<odbc::Recordset>& dataSource() const { return data_; }
    int rowCount() const { return data_ ? data_->recordCount() : 0; }

    // The title (the report header's lblHead), else the caption.
    QString title() const;
    // Right edge of the widest item, in twips.
    int widthTwips() const;
    // A4 with 10 mm margins; landscape when the layout is wider than a
    // portrait page's printable width, so every position fits as placed.
    QPageLayout pageLayout() const;
    // The pages of `rows` rows for a printable height in twips.
    Pagination paginate(double pageHeightTwips, int rows) const;
    // The pages of the data source's rows, on the report's own page layout.
    Pagination paginate() const { return paginate(printableHeightTwips(), rowCount()); }
    double printableHeightTwips() const;
    // Draws one page with the printable area's top left at the painter's
    // origin; pxPerTwip converts to the painter's units.
    void paintPage(QPainter& p, int page, const Pagination& pg, double pxPerTwip, double pageHeightTwips) const;

    // Told before each page is drawn how many are drawn and how many there
    // are to draw; returning false stops the drawing.
    using Progress = std::function<bool(int done, int total)>;
    // Draws pages first..last (1-based; 0, 0 for all) on the device, in the
    // report's own pagination whatever the device's size, so that the
    // preview, the printout and the PDF break at the same rows. Returns the
    // pages drawn (0 on failure or when stopped).
    int print(QPagedPaintDevice& device, int first = 0, int last = 0, const Progress& progress = {}) const;
    // Writes the report as a PDF file in its page layout. The file appears
    // only when every page is written: a failed or stopped one leaves none
    // (and an older file of that name as it was).
    bool renderPdf(const QString& path, const Progress& progress = {}) const;
    // The text a detail box shows for a row (empty when unbound or no field).
    QString boxText(const Item& box, int row) const;

private:
    std::shared_ptr<odbc::Recordset> data_;
};

}  // namespace report
