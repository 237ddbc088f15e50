#pragma once
// What a PDF says, as the tests read it back.

#include <QString>
#include <QStringList>

// The text of each page of a PDF, through pdftotext (its layout kept).
QStringList pdfPages(const QString& pdf);
