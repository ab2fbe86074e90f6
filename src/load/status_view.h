#pragma once

#include <QString>

// The window as a load sees it: the two typed texts it reads, and what it shows while it runs
// (the status line, the overall bar, the busy bar, whether a new load may be started).
class StatusView {
 public:
  virtual ~StatusView() = default;

  // The texts as typed, untrimmed.
  virtual QString passwordText() const = 0;
  virtual QString accessCodeText() const = 0;

  virtual void setStatusText(const QString& text) = 0;
  virtual QString statusText() const = 0;
  // Every status text a run posts, once each and in order, also those the status line skips (it
  // shows the latest when it is updated). For a program that keeps a record of them, such as
  // marvolt-load.
  virtual void statusPosted(const QString&) {}
  // Sets the overall bar and has it (then the status line) redrawn at once.
  virtual void setTotalProgress(double percent) = 0;
  virtual void setBusyVisible(bool visible) = 0;
  virtual void setLoadControlsEnabled(bool enabled) = 0;
  // Called once the header check no longer needs the typed texts: a program that keeps copies of
  // its own (not the window's fields, which are the user's) wipes them.
  virtual void forgetSecrets() {}
};
