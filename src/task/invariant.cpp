#include "task/invariant.h"

#include <QtGlobal>

#include <cstdio>

bool invariant(bool holds, const char* what, std::source_location where) {
  if (holds) return true;
  std::fprintf(stderr, "marvolt: broken invariant at %s:%u: %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), what);
  Q_ASSERT_X(false, where.function_name(), what);
  return false;
}
