#pragma once
// The client's look: its own icon (every window, MDI children and boxes
// included), drawn in code as the stack of boxes of the product picture, and
// the window font the twip layouts fit.

#include <QFont>
#include <QIcon>

QIcon clientIcon();
// 9-point 宋体 (AR PL UMing through fontconfig); the reports set their own fonts.
QFont clientFont();
