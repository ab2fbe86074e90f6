#include "ui/backdrop_canvas.h"

#include <QPainter>

// The resources live in a static library: referencing their initialiser keeps them linked in.
static void initUiResources() { Q_INIT_RESOURCE(ui); }

BackdropCanvas::BackdropCanvas(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
}

void BackdropCanvas::setBackdrop(const QPixmap& picture) {
  mBackdrop = picture;
  update();
}

void BackdropCanvas::paintEvent(QPaintEvent*) {
  if (mBackdrop.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(QPoint(0, 0), mBackdrop);
}

const QPixmap& logo_mvd() {
  // Deliberately never freed: a pixmap must not outlive the application object, and the picture is
  // wanted until the process ends anyway.
  static const QPixmap* const picture = [] {
    initUiResources();
    auto* p = new QPixmap(QStringLiteral(":/logo_mvd"));
    p->setDevicePixelRatio(2.0);  // drawn at twice the canvas size for high-resolution screens
    return p;
  }();
  return *picture;
}
