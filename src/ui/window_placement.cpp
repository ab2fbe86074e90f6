/*
 * For example, a 1920x1080 screen and a 994x500 window give (463, 193).
 */
#include "ui/window_placement.h"

QPoint windowPlacement(QSize screen, QSize window) {
  const double left = (screen.width() - window.width()) / 2.0;
  const double top = (screen.height() - window.height()) / 3.0;
  return {static_cast<int>(left), static_cast<int>(top)};
}
