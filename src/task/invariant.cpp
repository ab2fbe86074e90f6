/*
 * Reports a failed condition on stderr in every build, then asserts in debug builds.
 */
#include "task/invariant.h"

#include <QtGlobal>

#include <cstdio>

bool invariant(bool holds, const char* what) {
  if (holds) return true;
  std::fprintf(stderr, "marvolt: broken invariant: %s\n", what);
  Q_ASSERT_X(false, "invariant", what);
  return false;
}
