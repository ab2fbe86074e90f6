/*
 * Guards the progress fields and the posted texts with one mutex, so the worker's writes and the
 * main thread's reads never interleave; each setter also appends its text to the list that
 * takePostedTexts drains.
 */
#include "load/load_state.h"

#include <utility>

QString LoadState::error_proc() const {
  std::lock_guard lock(mGuard);
  return mErrorProc;
}

QString LoadState::cur_message() const {
  std::lock_guard lock(mGuard);
  return mCurMessage;
}

double LoadState::bar_percent() const {
  std::lock_guard lock(mGuard);
  return mBarPercent;
}

void LoadState::set_failure(const QString& text) {
  std::lock_guard lock(mGuard);
  mErrorProc = text;
  mCurMessage = text;
  mPosted << text;
}

void LoadState::set_progress(double percent, const QString& text) {
  std::lock_guard lock(mGuard);
  mBarPercent = percent;
  mCurMessage = text;
  mPosted << text;
}

QStringList LoadState::takePostedTexts() {
  std::lock_guard lock(mGuard);
  // Hands over the list and leaves it empty in one locked step.
  return std::exchange(mPosted, {});
}
