#include "task/task.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

TEST(Task, Placeholder) { EXPECT_TRUE(true); }
