/*
 * Moves anchored controls when their container is resized. The constructor filters the container's
 * events, and anchor records each control's geometry and the container's size at that moment. Each
 * resize recomputes every rectangle from those recorded values, not from the control's present
 * geometry.
 */
#include "ui/anchored_placement.h"

#include <QEvent>

#include <algorithm>

AnchoredPlacement::AnchoredPlacement(QWidget* container)
    : QObject(container), mContainer(container) {
  container->installEventFilter(this);
}

void AnchoredPlacement::anchor(QWidget* control, Qt::Edges edges) {
  mEntries.push_back({control, edges, control->geometry(), mContainer->size()});
}

namespace {

// One direction: the start and length of the control in a container grown from `was` to `now`.
std::pair<int, int> span(int start, int length, int was, int now, bool nearEdge, bool farEdge) {
  // Example: start 10, length 80, was 100, so farGap is 10; grown to 150, both edges give {10,
  // 130}, far only gives {60, 80}, otherwise unchanged.
  const int farGap = was - (start + length);
  // A container shrunk below both gaps clamps the length at zero.
  if (nearEdge && farEdge) return {start, std::max(0, now - start - farGap)};
  if (farEdge) return {now - farGap - length, length};
  return {start, length};
}

}  // namespace

QRect AnchoredPlacement::place(QRect created, QSize createdIn, Qt::Edges edges, QSize now) {
  const auto [x, width] = span(created.x(), created.width(), createdIn.width(), now.width(),
                               edges & Qt::LeftEdge, edges & Qt::RightEdge);
  const auto [y, height] = span(created.y(), created.height(), createdIn.height(), now.height(),
                                edges & Qt::TopEdge, edges & Qt::BottomEdge);
  return {x, y, width, height};
}

bool AnchoredPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mContainer && event->type() == QEvent::Resize) apply();
  return QObject::eventFilter(watched, event);
}

void AnchoredPlacement::apply() {
  const QSize now = mContainer->size();
  for (const Entry& e : mEntries) {
    // A control destroyed since anchoring leaves a null pointer and is skipped; its entry remains.
    if (e.control) e.control->setGeometry(place(e.created, e.createdIn, e.edges, now));
  }
}
