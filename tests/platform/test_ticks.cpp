#include "platform/ticks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace varkel {
namespace {

TEST(Ticks, CountFromStartAndNeverBackwards) {
  const Ticks a = TickCount();
  EXPECT_GE(a, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const Ticks b = TickCount();
  EXPECT_GE(b, a + 1);  // 120 ms is at least two ticks of 55 ms
}

TEST(Ticks, SourceCanBeInjected) {
  Ticks now = 1573039;
  SetTickSource([&] { return now; });
  EXPECT_EQ(TickCount(), 1573039);
  now += 5;
  EXPECT_EQ(TickCount(), 1573044);  // no wrap at the old midnight count
  SetTickSource({});
  EXPECT_LT(TickCount(), 1000000);
}

TEST(Ticks, MillisecondsRoundUp) {
  EXPECT_EQ(MillisecondsToTicks(0), 0);
  EXPECT_EQ(MillisecondsToTicks(1), 1);
  EXPECT_EQ(MillisecondsToTicks(1000), 19);   // 18.2065
  EXPECT_EQ(MillisecondsToTicks(3000), 55);   // 54.6
  EXPECT_EQ(MillisecondsToTicks(-5), 0);
}

}  // namespace
}  // namespace varkel
