#pragma once

#include <QPixmap>
#include <QWidget>

// A transparent area that shows a picture as its backdrop and draws nothing of its own.
class BackdropCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit BackdropCanvas(QWidget* parent = nullptr);

  void setBackdrop(const QPixmap& picture);
  const QPixmap& backdrop() const { return mBackdrop; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap mBackdrop;
};

// The company logo from the application's resources: loaded on first use, then shared for the
// rest of the process.
const QPixmap& logo_mvd();
