/*
 * A preview window for a Report: a toolbar for printing, saving as PDF, turning pages and zooming
 * sits over a scroll area holding a PageView that paints the current page. The window shares
 * ownership of the report and keeps its Pagination, computed once in setReport, with the current
 * page and the zoom. setPage and setZoom clamp their argument, update the view and end in refresh,
 * which brings every toolbar control into line with that state. Printing and saving both run
 * through writePages, whose progress dialog records a cancel so that a cancel can be told apart
 * from a failure. Event filters on the scroll area turn scrolling past a page's end into turning
 * the page.
 */
#include "platform/report/ReportPreview.h"

#include "platform/prompt/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace report {

namespace {

// Twips of a page layout's full page and of its margins (from millimetres,
// as the report's pagination: points are rounded).
constexpr double kTwipsPerMm = 1440.0 / 25.4;
// The whole sheet, margins included, so the view is the size of the paper; A4 portrait is 210 mm ×
// 1440/25.4 ≈ 11906 twips wide, the width relayout falls back to.
QSizeF pageTwips(const QPageLayout& l) { return l.fullRect(QPageLayout::Millimeter).size() * kTwipsPerMm; }
// The margins in twips; paintEvent shifts the painter by them so the report draws from the
// printable area's corner.
QMarginsF marginTwips(const QPageLayout& l) { return l.margins(QPageLayout::Millimeter) * kTwipsPerMm; }

}  // namespace

// Draws the shown page at the zoom; its size is the page's at that zoom.
class PageView : public QWidget {
public:
    // Created without a parent: the scroll area's setWidget makes it a child of its viewport. The
    // opaque-paint attribute holds because paintEvent fills the whole rect with white first.
    explicit PageView(ReportPreview* owner) : QWidget(nullptr), owner_(owner) {
        setObjectName(QStringLiteral("page"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The size is page twips × DPI/1440 × zoom; at 96 dpi and zoom 1, A4's 11906 twips give about
    // 794 px. Because the scroll area does not resize its widget, this must run after every zoom
    // or layout change.
    void relayout() {
        const double px = logicalDpiX() / 1440.0 * owner_->zoom();
        const QSizeF t = owner_->report() ? pageTwips(owner_->report()->pageLayout()) : QSizeF(11906, 16838);
        setFixedSize(int(std::lround(t.width() * px)), int(std::lround(t.height() * px)));
        update();
    }

protected:
    // The painter is scaled by the zoom, then shifted by the margins in unzoomed pixels, so
    // paintPage draws at s pixels per twip with the printable area at the origin. Passing the
    // printable height puts the page footer where the printout puts it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const Report* r = owner_->report();
        if (!r)
            return;
        const QPageLayout layout = r->pageLayout();
        const double s = logicalDpiX() / 1440.0;
        const QMarginsF m = marginTwips(layout);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(owner_->zoom(), owner_->zoom());
        p.translate(m.left() * s, m.top() * s);
        r->paintPage(p, owner_->currentPage(), owner_->pagination(), s, r->printableHeightTwips());
    }

private:
    ReportPreview* owner_;
};

// The steps must stay ascending: setZoom clamps to front and back, and zoomIn and zoomOut search
// them with binary searches.
const std::vector<double>& ReportPreview::zoomSteps() {
    static const std::vector<double> steps{0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
    return steps;
}

ReportPreview::ReportPreview(std::shared_ptr<Report> report, QWidget* parent) : QWidget(parent, Qt::Window) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The small windows of the layouts need a narrow bar: icons where the
    // style has them, the name as the tooltip.
    auto action = [this, bar](const char* name, const QString& text, const QKeySequence& key, auto slot,
                              QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        // SP_CustomBase stands for "no icon"; such actions show only their text.
        if (icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(icon, nullptr, this));
        if (!key.isEmpty())
            a->setShortcut(key);
        // With the bar as the connection's context, the slot is dropped together with the bar.
        QObject::connect(a, &QAction::triggered, bar, slot);
        return a;
    };
    action("cmdPrint", QStringLiteral("打印"), QKeySequence::Print, [this] { printReport(); });
    action("cmdPdf", QStringLiteral("存为PDF"), QKeySequence(), [this] { savePdfAs(); });
    bar->addSeparator();
    action(
        "cmdFirst", QStringLiteral("首页"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { setPage(0); },
        QStyle::SP_MediaSkipBackward);
    action(
        "cmdPrev", QStringLiteral("上一页"), QKeySequence(), [this] { setPage(page_ - 1); },
        QStyle::SP_MediaSeekBackward);
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("spnPage"));
    pageBox_->setPrefix(QStringLiteral("第 "));
    pageBox_->setSuffix(QStringLiteral(" 页"));
    // Without keyboard tracking, typing "12" turns to page 12 once, when editing ends, rather than
    // first to page 1.
    pageBox_->setKeyboardTracking(false);
    bar->addWidget(pageBox_);
    pageCount_ = new QLabel(bar);
    pageCount_->setObjectName(QStringLiteral("lblPages"));
    pageCount_->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(pageCount_);
    action(
        "cmdNext", QStringLiteral("下一页"), QKeySequence(), [this] { setPage(page_ + 1); },
        QStyle::SP_MediaSeekForward);
    action(
        "cmdLast", QStringLiteral("末页"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] { setPage(pageCount() - 1); },
        QStyle::SP_MediaSkipForward);
    bar->addSeparator();
    action("cmdZoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut, [this] {
        zoomOut();
    })->setIconText(QStringLiteral("－"));
    zoomBox_ = new QComboBox(bar);
    zoomBox_->setObjectName(QStringLiteral("cmbZoom"));
    for (double z : zoomSteps())
        zoomBox_->addItem(QStringLiteral("%1%").arg(std::lround(z * 100)), z);
    bar->addWidget(zoomBox_);
    action("cmdZoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn, [this] {
        zoomIn();
    })->setIconText(QStringLiteral("＋"));
    layout->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scroll"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    // Not resizable, so the PageView keeps the fixed page size relayout gives it and the scroll
    // bars cover the whole page.
    scroll_->setWidgetResizable(false);
    view_ = new PageView(this);
    scroll_->setWidget(view_);
    // Wheel events arrive at the viewport and key presses at the scroll area, so both are
    // filtered.
    scroll_->viewport()->installEventFilter(this);
    scroll_->installEventFilter(this);
    layout->addWidget(scroll_, 1);

    // The spin box counts from 1 and page_ from 0. refresh blocks the box's signals, so its own
    // setValue does not come back here.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) { setPage(v - 1); });
    // activated fires only on a user's choice, so refresh's setCurrentIndex does not call setZoom
    // again.
    connect(zoomBox_, &QComboBox::activated, this, [this](int i) { setZoom(zoomBox_->itemData(i).toDouble()); });
    // Last, because setReport goes through setPage and setZoom, which use every widget created
    // above.
    setReport(std::move(report));
}

namespace {

// Hands the heap's free memory back to the system: the buffers of a fetch
// just done, or a closed report's rows, would otherwise stay resident.
void returnFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

// This drops only this window's share; the report's rows are freed, and can be returned by the
// trim, only when no other owner holds it.
ReportPreview::~ReportPreview() {
    report_.reset();
    returnFreeMemory();
}

QWidget* ReportPreview::pageView() const { return view_; }

void ReportPreview::setReport(std::shared_ptr<Report> report) {
    report_ = std::move(report);
    returnFreeMemory();
    if (report_) {
        setWindowTitle(report_->caption);
        pagination_ = report_->paginate();
    } else {
        pagination_ = Pagination{};
    }
    // With page_ at -1, setPage(0) always counts as a change, so the scroll resets and the view
    // repaints even when the old page was 0 too.
    page_ = -1;
    setPage(0);
    // Re-applying the same zoom resizes the view for the new report's layout, which may have
    // switched between portrait and landscape.
    setZoom(zoom_);
}

void ReportPreview::refresh() {
    // Without the blocker, setRange and setValue would emit valueChanged and call setPage from
    // inside refresh.
    const QSignalBlocker block(pageBox_);
    pageBox_->setRange(1, pageCount());
    pageBox_->setValue(page_ + 1);
    pageCount_->setText(QStringLiteral("共 %1 页").arg(pageCount()));
    for (QAction* a : findChildren<QAction*>()) {
        const QString n = a->objectName();
        if (n == QLatin1String("cmdFirst") || n == QLatin1String("cmdPrev"))
            a->setEnabled(page_ > 0);
        else if (n == QLatin1String("cmdNext") || n == QLatin1String("cmdLast"))
            a->setEnabled(page_ < pageCount() - 1);
        else if (n == QLatin1String("cmdZoomOut"))
            a->setEnabled(zoom_ > zoomSteps().front());
        else if (n == QLatin1String("cmdZoomIn"))
            a->setEnabled(zoom_ < zoomSteps().back());
    }
    const auto& steps = zoomSteps();
    const auto at = std::find(steps.begin(), steps.end(), zoom_);
    // A zoom that is not one of the steps, which setZoom accepts when it lies within the range,
    // leaves the combo box with no selection.
    zoomBox_->setCurrentIndex(at == steps.end() ? -1 : int(at - steps.begin()));
}

void ReportPreview::setPage(int page) {
    // The page is clamped into 0..pageCount()-1, so the navigation actions may pass page_ ± 1
    // without checks.
    page = std::clamp(page, 0, pageCount() - 1);
    if (page != page_) {
        page_ = page;
        scroll_->verticalScrollBar()->setValue(0);
        view_->update();
    }
    refresh();
}

void ReportPreview::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, zoomSteps().front(), zoomSteps().back());
    view_->relayout();
    refresh();
}

void ReportPreview::zoomIn() {
    const auto& s = zoomSteps();
    // The small epsilon finds the first step strictly above the zoom despite rounding: at 1.0 it
    // gives 1.25, and at 1.1, not a step, it also gives 1.25.
    const auto next = std::upper_bound(s.begin(), s.end(), zoom_ + 1e-9);
    if (next != s.end())
        setZoom(*next);
}

void ReportPreview::zoomOut() {
    const auto& s = zoomSteps();
    // lower_bound finds the first step at or above the zoom, so the step before it is the next one
    // down: at 1.0 that is 0.75, and at 0.5 there is none.
    auto below = std::lower_bound(s.begin(), s.end(), zoom_ - 1e-9);
    if (below != s.begin())
        setZoom(*--below);
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    // Scrolling on past a page's end turns to the next page, and back.
    QScrollBar* v = scroll_->verticalScrollBar();
    int step = 0;
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // A negative y delta scrolls down; it turns the page only when the bar is already at its
        // bottom, and an upward turn needs the bar at its top.
        step = dy < 0 && v->value() == v->maximum() ? 1 : dy > 0 && v->value() == v->minimum() ? -1 : 0;
    } else if (watched == scroll_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        step = key == Qt::Key_PageDown && v->value() == v->maximum() ? 1
               : key == Qt::Key_PageUp && v->value() == v->minimum() ? -1
                                                                     : 0;
    }
    // Turns past the first or last page go on to the default handling, so the scroll area still
    // gets the event.
    if (step == 0 || page_ + step < 0 || page_ + step >= pageCount())
        return QWidget::eventFilter(watched, event);
    setPage(page_ + step);
    // setPage has just scrolled to the top; going back shows the previous page from its bottom,
    // where the reader left it.
    if (step < 0)
        v->setValue(v->maximum());
    return true;
}

void ReportPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centring happens only once, and only for a top-level window; an embedded preview keeps the
    // position its parent gives it.
    if (placed_ || !isWindow())
        return;
    placed_ = true;
    // Left to itself the window manager puts a new window where the pointer
    // is, partly past the screen's edge.
    const QWidget* active = QApplication::activeWindow();
    QScreen* s = active && active != this ? active->screen() : screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    // The frame is not known before the window is mapped: take the active
    // window's, which the same window manager drew.
    QMargins frame;
    if (active && active != this) {
        const QRect f = active->frameGeometry(), g = active->geometry();
        frame = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    }
    const QSize outer = size().grownBy(frame);
    // Example: an available area of 1920×1040 at (0,0) and a 800×600 window with a 1,30,1,1 frame
    // give an outer size of 802×631, x = 1118/2 = 559 and y = 409/2 = 204. The max(0, …) keeps an
    // oversized window's corner on screen.
    const int x = area.left() + std::max(0, (area.width() - outer.width()) / 2);
    const int y = area.top() + std::max(0, (area.height() - outer.height()) / 2);
    move(x, y);  // a window's position is its frame's
}

QString ReportPreview::defaultPdfPath() const {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::homePath();
    QString name = report_ ? report_->title().trimmed() : QString();
    // Characters that some file systems forbid in names, and control characters, become '_', so
    // the title "A/B" gives "A_B.pdf".
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("report");
    return QDir(dir).filePath(name + QStringLiteral(".pdf"));
}

bool ReportPreview::writePages(const QString& what, int pages,
                               const std::function<bool(const Report::Progress&)>& write) {
    cancelled_ = false;
    QProgressDialog progress(this);
    progress.setObjectName(QStringLiteral("progress"));
    progress.setWindowTitle(windowTitle());
    // Only the progress takes input while pages are written: a click meant for
    // another window is not handled inside the writing.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setCancelButtonText(QStringLiteral("取消"));
    // At least 1, so the dialog's range is never empty, even for zero pages; the callback resets
    // the maximum to the report's own count.
    progress.setRange(0, std::max(1, pages));
    progress.setMinimumDuration(0);  // at once: the closed file dialog is repainted too
    // Without these, the final setValue(maximum) would reset or close the dialog before cancelled_
    // is read.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const bool done = write([&](int page, int total) {
        progress.setMaximum(std::max(1, total));
        progress.setLabelText(
            QStringLiteral("%1：第 %2 页，共 %3 页").arg(what).arg(std::min(page + 1, total)).arg(total));
        progress.setValue(page);  // also repaints what the closed dialogs left
        return !progress.wasCanceled();
    });
    cancelled_ = progress.wasCanceled();
    QGuiApplication::restoreOverrideCursor();
    return done;
}

bool ReportPreview::savePdf(const QString& path) {
    // The pages come from the report this started with, whatever the window shows next.
    const std::shared_ptr<Report> report = report_;
    if (!report)
        return false;
    const bool done = writePages(QStringLiteral("正在存为PDF"), pageCount(),
                                 [&](const Report::Progress& progress) { return report->renderPdf(path, progress); });
    // A cancel returns false without a message box; only a failure that the user did not cause is
    // reported.
    if (done || cancelled_)
        return done;
    prompt::message(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path), windowTitle(),
                    prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok, this);
    return false;
}

void ReportPreview::savePdfAs() {
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("存为PDF"), defaultPdfPath(),
                                                QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // The suffix is checked without regard to case: "out" becomes "out.pdf", and "OUT.PDF" is kept
    // as it is.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    savePdf(path);
}

void ReportPreview::printReport() {
    const std::shared_ptr<Report> report = report_;
    if (!report)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report->pageLayout());
    printer.setDocName(report->title());  // the print dialog's file name for printing to PDF
    printer.setFromTo(1, pageCount());
    QPrintDialog dlg(&printer, this);
    dlg.setObjectName(QStringLiteral("printDialog"));
    dlg.setMinMax(1, pageCount());  // the range offers the pages there are
    if (dlg.exec() != QDialog::Accepted)
        return;
    const bool range = printer.printRange() == QPrinter::PageRange;
    // Without a chosen range every page prints; Report::print also clamps first and last to its
    // own pagination.
    const int first = range ? printer.fromPage() : 1, last = range ? printer.toPage() : pageCount();
    const bool done = writePages(QStringLiteral("正在打印"), last - first + 1, [&](const Report::Progress& progress) {
        return report->print(printer, first, last, progress) > 0;
    });
    // A cancelled job is aborted so the printer drops the pages already sent; a failure that was
    // not a cancel gets an error box.
    if (cancelled_)
        printer.abort();
    else if (!done)
        prompt::message(QStringLiteral("无法打印：") + printer.printerName(), windowTitle(), prompt::Icon::Critical,
                        prompt::Buttons::Ok, prompt::Answer::Ok, this);
}

}  // namespace report
