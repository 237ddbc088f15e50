/*
 * Runs pdftotext and splits its output at form feeds into pages.
 */
#include "tests/support/PdfText.h"

#include <QProcess>

QStringList pdfPages(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished();
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    // Drops the blank piece after the final form feed.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}
