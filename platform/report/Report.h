#pragma once
// Section reports: a report header, a page header repeated on every page, one
// detail section per row of a recordset, a page footer and a report footer.
// Sections hold labels, text boxes bound to a field by name (case-insensitive)
// and lines, all placed in twips. A report prints, renders to PDF, and shows
// itself in a modeless preview window from which the user prints.

#include "platform/odbc/Odbc.h"

#include <QSize>
#include <QString>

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
    QString text;    // a label's caption
    QString field;   // a text box's bound field
    int left = 0, top = 0, width = 0, height = 0;  // twips; a line is horizontal, `width` long
    Qt::Alignment align = Qt::AlignLeft;
    int pointSize = 9;
};

struct Section {
    QString name;
    int height = 0;  // twips
    std::vector<Item> items;
};

class Report {
public:
    enum Part { ReportHeader = 0, PageHeader, Detail, PageFooter, ReportFooter };

    Report();
    ~Report();

    QString caption;                    // the preview window's title
    QSize windowTwips{9000, 6000};      // the preview window's client area
    QString fontFamily = QStringLiteral("宋体");
    Section sections[5];

    Section& section(Part p) { return sections[p]; }
    // The item of that name in any section; nullptr when there is none.
    Item* item(const QString& name);
    void addLabel(Part p, const QString& name, const QString& text, int left, int top, int width, int height,
                  Qt::Alignment align = Qt::AlignLeft, int pointSize = 9);
    void addBox(Part p, const QString& name, int left, int top, int width, int height,
                Qt::Alignment align = Qt::AlignLeft);
    void addLine(Part p, const QString& name, int left, int top, int length);
    // Binds a detail box to a field; false when no box has that name.
    bool bind(const QString& boxName, const QString& field);

    void setDataSource(std::shared_ptr<odbc::Recordset> rs) { data_ = std::move(rs); }
    const std::shared_ptr<odbc::Recordset>& dataSource() const { return data_; }

    // Lays the report out on the device's pages; returns the page count.
    int print(QPagedPaintDevice& device);
    // Writes the report as a PDF file (A4).
    bool renderPdf(const QString& path);
    // The text a detail box shows for a row (empty when unbound or no field).
    QString boxText(const Item& box, int row) const;

    // A new preview window of the report (caption, size, print and zoom
    // commands); the caller owns it and shows it.
    QWidget* createPreviewWindow();

private:
    std::shared_ptr<odbc::Recordset> data_;
};

}  // namespace report
