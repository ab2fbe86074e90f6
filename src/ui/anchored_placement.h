#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

// Keeps controls at their distances from the container edges they are anchored to while the
// container is resized. A control anchored to two opposite edges stretches between them; one
// anchored to neither edge of a direction keeps its position in it.
class AnchoredPlacement : public QObject {
  Q_OBJECT

 public:
  explicit AnchoredPlacement(QWidget* container);

  // Records the control's present distances to the container's edges; place the control and
  // size the container first.
  void anchor(QWidget* control, Qt::Edges edges);

  // Where a control anchored with `edges`, placed at `created` in a container of `createdIn`,
  // goes in a container of `now`.
  static QRect place(QRect created, QSize createdIn, Qt::Edges edges, QSize now);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();

  struct Entry {
    QPointer<QWidget> control;
    Qt::Edges edges;
    QRect created;
    QSize createdIn;
  };
  QWidget* mContainer;
  std::vector<Entry> mEntries;
};
