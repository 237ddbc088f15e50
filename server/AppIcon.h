#pragma once
// The program's icon (window, about box, notification area), drawn in code.

#include <QIcon>

namespace server {
QIcon appIcon();
// Twips to pixels at the screen's logical resolution (1440 twips per inch).
int twipsToPixels(int twips);
}  // namespace server
