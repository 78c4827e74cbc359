#include "app/saverdeadline.h"

#include <gtest/gtest.h>

#include <limits>

namespace varkel::app {
namespace {

TEST(SaverDeadline, DelayIndexToTicks) {
  const Ticks expected[] = {0, 1092, 2184, 4368, 8736, 17472};
  for (std::uint16_t k = 0; k <= 5; ++k) EXPECT_EQ(SaverIdleTicks(k), expected[k]) << k;
  // A hand-made file with a large index must not overflow into the past.
  for (std::uint16_t k : {20, 31, 32, 33, 100, 65535}) {
    EXPECT_GT(SaverIdleTicks(k), 0) << k;
    EXPECT_GE(NextSaverDeadline(1000, k), 1000) << k;
  }
}

TEST(SaverDeadline, DueOnlyWhenOnAndPast) {
  const Ticks start = 500;
  const Ticks deadline = NextSaverDeadline(start, 5);
  EXPECT_EQ(deadline, start + 17472);
  EXPECT_FALSE(SaverDue(deadline - 1, deadline, 5));
  EXPECT_FALSE(SaverDue(deadline, deadline, 5));  // strictly greater
  EXPECT_TRUE(SaverDue(deadline + 1, deadline, 5));
  // Off: never due, whatever the clock says.
  EXPECT_FALSE(SaverDue(std::numeric_limits<Ticks>::max(), NextSaverDeadline(0, 0), 0));
}

TEST(SaverDeadline, CountingOnPastMidnightStillStartsTheSaver) {
  // The old counter went back to 0 after 1573040 ticks, so a deadline set
  // shortly before midnight was never reached. Ours counts on.
  Ticks now = 0;
  SetTickSource([&] { return now; });
  constexpr Ticks kTicksPerDay = 1573040;
  now = kTicksPerDay - 100;
  const Ticks deadline = NextSaverDeadline(TickCount(), 1);
  now = kTicksPerDay + 1092;
  EXPECT_TRUE(SaverDue(TickCount(), deadline, 1));
  SetTickSource({});
}

}  // namespace
}  // namespace varkel::app
