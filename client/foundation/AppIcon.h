#pragma once
// The client's own icon (every window, MDI children and boxes included),
// drawn in code: the stack of boxes of the product picture.

#include <QIcon>

QIcon clientIcon();
