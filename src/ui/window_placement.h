#pragma once

#include <QPoint>
#include <QSize>

// Where the window opens on a screen: centred across, a third of the free height above it and two
// thirds below. Each quotient is truncated toward zero, so a window larger than the screen gets a
// negative position.
QPoint windowPlacement(QSize screen, QSize window);
