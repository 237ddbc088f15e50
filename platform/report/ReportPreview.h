#pragma once
// The preview window of a section report: one page at a time at the screen's
// own size (100 % = the printed size), scrolling inside a window of the
// report's client size, with page navigation, zoom steps, printing and saving
// as PDF. Only the page shown is drawn; the window shares the report and lets
// it go when it is destroyed.

#include "platform/report/Report.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace report {

class PageView;

class ReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ReportPreview(std::shared_ptr<Report> report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Shows another report (or none) from its first page; the zoom stays.
    void setReport(std::shared_ptr<Report> report);
    Report* report() const { return report_.get(); }

    const Pagination& pagination() const { return pagination_; }
    int pageCount() const { return pagination_.pages; }
    int currentPage() const { return page_; }  // 0-based
    void setPage(int page);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    static const std::vector<double>& zoomSteps();

    // The file the PDF command offers: the report's title in the user's
    // documents folder.
    QString defaultPdfPath() const;
    // Writes the PDF with a progress dialog that can cancel it; a failure is
    // shown as a box. False when it failed or was cancelled (no file then).
    bool savePdf(const QString& path);
    // Whether the last PDF or printout was cancelled by the user.
    bool wasCancelled() const { return cancelled_; }
    // The widget that draws the page (grab() it to see the page).
    QWidget* pageView() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The first showing places the window inside the available area of the
    // screen the user works on, centred, at its own size.
    void showEvent(QShowEvent* event) override;

private:
    void printReport();
    // Runs write with a progress of its pages (the count, a cancel button),
    // under a busy cursor, the progress the only window that takes input;
    // what it returned.
    bool writePages(const QString& what, int pages, const std::function<bool(const Report::Progress&)>& write);
    void savePdfAs();
    void refresh();

    std::shared_ptr<Report> report_;
    Pagination pagination_;
    int page_ = 0;
    double zoom_ = 1.0;
    bool cancelled_ = false;
    bool placed_ = false;
    QScrollArea* scroll_ = nullptr;
    PageView* view_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageCount_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
};

}  // namespace report
