#include <gtest/gtest.h>
#include "app/jobs/resample.h"
TEST(X, Y) {}
