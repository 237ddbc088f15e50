#include "platform/report/Report.h"

#include "platform/odbc/RecordsetModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cmath>

namespace report {

namespace {

constexpr double kTwipsPerMm = 1440.0 / 25.4;
constexpr double kMarginMm = 10.0;

}  // namespace

int Pagination::firstRow(int page) const {
    if (page <= 0)
        return 0;
    return int(std::min<long long>(rows, firstPageRows + (long long)(page - 1) * perPage));
}

int Pagination::rowCount(int page) const {
    if (page < 0 || page >= pages)
        return 0;
    const int room = page == 0 ? firstPageRows : perPage;
    return std::clamp(rows - firstRow(page), 0, room);
}

Report::Report() {
    const char* names[] = {"Sec1", "Sec2", "Sec3", "Sec4", "Sec5"};
    for (int i = 0; i < 5; ++i)
        sections[i].name = QString::fromLatin1(names[i]);
}

Report::~Report() = default;

Item* Report::item(const QString& name) { return const_cast<Item*>(std::as_const(*this).item(name)); }

const Item* Report::item(const QString& name) const {
    for (const Section& s : sections)
        for (const Item& it : s.items)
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
    return odbc::RecordsetModel::cellText(*data_, row, col);
}

QString Report::title() const {
    const Item* head = item(QStringLiteral("lblHead"));
    return head && !head->text.trimmed().isEmpty() ? head->text : caption;
}

int Report::widthTwips() const {
    int w = 0;
    for (const Section& s : sections)
        for (const Item& it : s.items)
            w = std::max(w, it.left + it.width);
    return w;
}

QPageLayout Report::pageLayout() const {
    const QPageSize a4(QPageSize::A4);
    const double portraitWidth = (a4.size(QPageSize::Millimeter).width() - 2 * kMarginMm) * kTwipsPerMm;
    const auto orientation = widthTwips() > portraitWidth ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(a4, orientation, QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

// In millimetres: a layout's points are rounded to whole points (A4 is 842),
// which would give the page a row more than the paper has room for.
double Report::printableHeightTwips() const {
    return pageLayout().paintRect(QPageLayout::Millimeter).height() * kTwipsPerMm;
}

Pagination Report::paginate(double pageHeightTwips, int rows) const {
    Pagination pg;
    pg.rows = rows;
    const double rh = sections[ReportHeader].height, ph = sections[PageHeader].height;
    const double det = sections[Detail].height, rf = sections[ReportFooter].height;
    const double room = pageHeightTwips - sections[PageFooter].height;
    // A later page always takes at least one row, however tall the section.
    const auto fit = [det](double space) {
        if (det <= 0)
            return INT_MAX / 2;
        return int(std::clamp(std::floor(space / det), 0.0, double(INT_MAX / 2)));
    };
    pg.firstPageRows = fit(room - rh - ph);
    pg.perPage = std::max(1, fit(room - ph));
    double used = rh + ph + std::min(pg.rows, pg.firstPageRows) * det;
    if (pg.rows > pg.firstPageRows) {
        const int rest = pg.rows - pg.firstPageRows;
        const int more = (rest + pg.perPage - 1) / pg.perPage;
        pg.pages += more;
        used = ph + (rest - (more - 1) * pg.perPage) * det;
    }
    if (used + rf > room)
        ++pg.pages;  // the report footer goes on a page of its own
    return pg;
}

namespace {

// Draws a text in its box at the design size. A text too wide for its box
// runs on into the free space to its right (up to `free`, the right edge it
// may reach), from the box's left edge; only a text too wide for that too is
// set smaller, down to the minimum size, then cut with an ellipsis.
void drawFitted(QPainter& p, QRectF rect, double free, const QString& family, int pointSize, Qt::Alignment align,
                QString text) {
    QFont f(family);
    f.setPointSizeF(pointSize);
    if (!text.isEmpty()) {
        QFontMetricsF fm(f, p.device());
        double wide = fm.horizontalAdvance(text);
        if (wide > rect.width()) {
            align = (align & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
            rect.setRight(std::max(rect.right(), free));
        }
        const double room = rect.width();
        if (wide > room) {
            double size = std::max(Report::kMinPointSize, pointSize * room / wide);
            for (;;) {
                f.setPointSizeF(size);
                fm = QFontMetricsF(f, p.device());
                wide = fm.horizontalAdvance(text);
                if (wide <= room || size <= Report::kMinPointSize)
                    break;
                size = std::max(Report::kMinPointSize, size - 0.25);
            }
            if (wide > room)
                text = fm.elidedText(text, Qt::ElideRight, room);
        }
    }
    p.setFont(f);
    // Now within the box's width; a glyph's descent may reach below a low box.
    p.drawText(rect, int(align) | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
}

bool sameLine(const Item& a, const Item& b) { return a.top < b.top + b.height && b.top < a.top + a.height; }

// The width a text item may fill: up to the next text item that starts to its
// right on the same line, where a layout lets two boxes overlap.
int visibleWidth(const Section& s, const Item& it) {
    int right = it.left + it.width;
    for (const Item& o : s.items)
        if (o.kind != Item::Kind::Line && o.left > it.left && o.left < right && sameLine(o, it))
            right = o.left;
    return right - it.left;
}

// Where the free space right of a text item ends: the next text item on its
// line in its section, else the right margin (pageWidth, twips).
int freeRight(const Section& s, const Item& it, int pageWidth) {
    int right = std::max(pageWidth, it.left + it.width);
    for (const Item& o : s.items)
        if (o.kind != Item::Kind::Line && &o != &it && o.left >= it.left + it.width && sameLine(o, it))
            right = std::min(right, o.left);
    return right;
}

// Draws one section with its top at y (twips); row -1 for sections without data.
void drawSection(QPainter& p, const Report& r, const Section& s, double y, double scale, int row, int pageWidth) {
    for (const Item& it : s.items) {
        if (it.kind == Item::Kind::Line) {
            p.drawLine(QPointF(it.left * scale, (y + it.top) * scale),
                       QPointF((it.left + it.width) * scale, (y + it.top) * scale));
            continue;
        }
        const int width = visibleWidth(s, it);
        const QRectF rect(it.left * scale, (y + it.top) * scale, width * scale, it.height * scale);
        // Texts keep a little clear of their box's sides, so that a right-aligned
        // number and the left-aligned text of the next box do not touch.
        const double pad = std::min(30, width / 10) * scale;
        const double free = width < it.width ? rect.right() : freeRight(s, it, pageWidth) * scale;
        drawFitted(p, rect.adjusted(pad, 0, -pad, 0), free - pad, r.fontFamily, it.pointSize, it.align,
                   it.kind == Item::Kind::Label ? it.text : r.boxText(it, row));
    }
}

}  // namespace

void Report::paintPage(QPainter& p, int page, const Pagination& pg, double scale, double pageHeightTwips) const {
    if (page < 0 || page >= pg.pages)
        return;
    p.setPen(QPen(Qt::black, 0));  // ink on paper, whatever the widget's colours
    const int pageWidth = int(pageLayout().paintRect(QPageLayout::Millimeter).width() * kTwipsPerMm);
    double y = 0;
    auto place = [&](const Section& s, int row) {
        drawSection(p, *this, s, y, scale, row, pageWidth);
        y += s.height;
    };
    if (page == 0)
        place(sections[ReportHeader], -1);
    place(sections[PageHeader], -1);
    const int first = pg.firstRow(page), n = pg.rowCount(page);
    for (int row = first; row < first + n; ++row)
        place(sections[Detail], row);
    if (pg.hasReportFooter(page))
        place(sections[ReportFooter], -1);
    const Section& pf = sections[PageFooter];
    drawSection(p, *this, pf, pageHeightTwips - pf.height, scale, -1, pageWidth);
}

int Report::print(QPagedPaintDevice& device, int first, int last, const Progress& progress) const {
    const Pagination pg = paginate();
    first = first <= 0 ? 0 : std::min(first, pg.pages) - 1;
    last = last <= 0 ? pg.pages - 1 : std::min(last, pg.pages) - 1;
    const int total = std::max(0, last - first + 1);
    if (progress && !progress(0, total))
        return 0;
    QPainter p(&device);
    if (!p.isActive() || total == 0)
        return 0;
    const double scale = device.logicalDpiY() / 1440.0;
    const double height = printableHeightTwips();
    for (int page = first; page <= last; ++page) {
        if (page > first && !device.newPage())
            return 0;
        if (progress && page > first && !progress(page - first, total))
            return 0;
        paintPage(p, page, pg, scale, height);
    }
    if (progress)
        progress(total, total);
    return total;
}

bool Report::renderPdf(const QString& path, const Progress& progress) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter w(&file);
        w.setPageLayout(pageLayout());
        w.setResolution(300);
        w.setTitle(title());
        if (print(w, 0, 0, progress) == 0)
            return false;  // the unfinished file goes with `file`
    }                      // the writer finishes the file here
    return file.commit();
}

}  // namespace report
