#include "platform/report/Report.h"

#include "platform/odbc/RecordsetModel.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

Report::Report() {
    const char* names[] = {"Sec1", "Sec2", "Sec3", "Sec4", "Sec5"};
    for (int i = 0; i < 5; ++i)
        sections[i].name = QString::fromLatin1(names[i]);
}

Report::~Report() = default;

Item* Report::item(const QString& name) {
    for (Section& s : sections)
        for (Item& it : s.items)
            if (it.name.compare(name, Qt::CaseInsensitive) == 0)
                return &it;
    return nullptr;
}

void Report::addLabel(Part p, const QString& name, const QString& text, int left, int top, int width, int height,
                      Qt::Alignment align, int pointSize) {
    Item it;
    it.kind = Item::Kind::Label;
    it.name = name;
    it.text = text;
    it.left = left, it.top = top, it.width = width, it.height = height;
    it.align = align;
    it.pointSize = pointSize;
    sections[p].items.push_back(it);
}

void Report::addBox(Part p, const QString& name, int left, int top, int width, int height, Qt::Alignment align) {
    Item it;
    it.kind = Item::Kind::TextBox;
    it.name = name;
    it.left = left, it.top = top, it.width = width, it.height = height;
    it.align = align;
    sections[p].items.push_back(it);
}

void Report::addLine(Part p, const QString& name, int left, int top, int length) {
    Item it;
    it.kind = Item::Kind::Line;
    it.name = name;
    it.left = left, it.top = top, it.width = length;
    sections[p].items.push_back(it);
}

bool Report::bind(const QString& boxName, const QString& field) {
    Item* it = item(boxName);
    if (!it || it->kind != Item::Kind::TextBox)
        return false;
    it->field = field;
    return true;
}

QString Report::boxText(const Item& box, int row) const {
    if (!data_ || box.field.isEmpty())
        return QString();
    const int col = data_->fieldIndex(box.field);
    if (col < 0 || row < 0 || row >= data_->recordCount())
        return QString();
    return odbc::RecordsetModel::displayText(data_->value(row, col));
}

namespace {

// Draws one section with its top at y (device pixels); row -1 for sections
// without data.
void drawSection(QPainter& p, const Report& r, const Section& s, double y, double scale, int row) {
    for (const Item& it : s.items) {
        const QRectF rect(it.left * scale, y + it.top * scale, it.width * scale, it.height * scale);
        if (it.kind == Item::Kind::Line) {
            p.drawLine(QPointF(rect.left(), rect.top()), QPointF(rect.left() + it.width * scale, rect.top()));
            continue;
        }
        QFont f(r.fontFamily);
        f.setPointSize(it.pointSize);
        p.setFont(f);
        const QString text = it.kind == Item::Kind::Label ? it.text : r.boxText(it, row);
        p.drawText(rect, int(it.align) | Qt::AlignTop | Qt::TextSingleLine, text);
    }
}

}  // namespace

int Report::print(QPagedPaintDevice& device) {
    QPainter p(&device);
    if (!p.isActive())
        return 0;
    const double scale = device.logicalDpiY() / 1440.0;
    const double pageHeight = device.height();
    const Section& rh = sections[ReportHeader];
    const Section& ph = sections[PageHeader];
    const Section& det = sections[Detail];
    const Section& pf = sections[PageFooter];
    const Section& rf = sections[ReportFooter];
    const double footerTop = pageHeight - pf.height * scale;
    int pages = 1;
    double y = 0;
    auto place = [&](const Section& s, int row) {
        drawSection(p, *this, s, y, scale, row);
        y += s.height * scale;
    };
    auto newPage = [&] {
        drawSection(p, *this, pf, footerTop, scale, -1);
        device.newPage();
        ++pages;
        y = 0;
        place(ph, -1);
    };
    place(rh, -1);
    place(ph, -1);
    const int rows = data_ ? data_->recordCount() : 0;
    for (int row = 0; row < rows; ++row) {
        if (y + det.height * scale > footerTop)
            newPage();
        place(det, row);
    }
    if (y + rf.height * scale > footerTop)
        newPage();
    place(rf, -1);
    drawSection(p, *this, pf, footerTop, scale, -1);
    return pages;
}

bool Report::renderPdf(const QString& path) {
    QPdfWriter w(path);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    w.setResolution(300);
    w.setTitle(caption);
    return print(w) > 0;
}

QWidget* Report::createPreviewWindow() {
    auto* win = new QWidget(nullptr, Qt::Window);
    win->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(win);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(win);
    auto* preview = new QPrintPreviewWidget(win);
    preview->setObjectName(QStringLiteral("preview"));
    QObject::connect(preview, &QPrintPreviewWidget::paintRequested, win,
                     [this](QPrinter* printer) { print(*printer); });
    bar->addAction(QStringLiteral("打印"), win, [this, win] {
        QPrinter printer;
        QPrintDialog dlg(&printer, win);
        if (dlg.exec() == QDialog::Accepted)
            print(printer);
    });
    bar->addAction(QStringLiteral("放大"), preview, [preview] { preview->zoomIn(); });
    bar->addAction(QStringLiteral("缩小"), preview, [preview] { preview->zoomOut(); });
    layout->addWidget(bar);
    layout->addWidget(preview);
    const double px = win->logicalDpiX() / 1440.0;
    win->resize(int(windowTwips.width() * px), int(windowTwips.height() * px) + bar->sizeHint().height());
    return win;
}

}  // namespace report
