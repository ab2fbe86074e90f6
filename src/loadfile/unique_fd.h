/*
 * Owns at most one descriptor and closes it on reset, destruction or move-assignment; a move
 * leaves -1 behind, and release hands the number over unclosed.
 */
#pragma once

#include <unistd.h>

#include <utility>

// An owned file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : mFd(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // Self-assignment would otherwise close the descriptor it then keeps.
    if (this != &other) {
      reset();
      mFd = std::exchange(other.mFd, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return mFd; }
  bool valid() const { return mFd >= 0; }
  int release() { return std::exchange(mFd, -1); }
  void reset() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }

 private:
  int mFd = -1;
};
