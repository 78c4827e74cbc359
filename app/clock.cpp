/*
 * Shows the time of day in a view whose owner calls Update; the kept hour, minute and second
 * decide whether Draw is needed at all.
 */
#include "app/clock.h"

#include <cstdio>
#include <cstdlib>

namespace varkel::app {

std::string ClockText(const std::tm& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour % 100, t.tm_min % 100,
                t.tm_sec % 100);
  return buf;
}

ui::Rect ClockView::PlaceOn(ui::Point screen) {
  // An 80 by 25 screen gives columns 71 to 79 of row 24: one blank column, then the eight
  // characters of the time.
  return ui::Rect(screen.x - 9, screen.y - 1, screen.x, screen.y);
}

ClockView::ClockView(const ui::Rect& bounds) : ui::View(bounds) {
  growMode = ui::gfGrowAll;  // stays in the corner when the terminal is resized
  eventMask = 0;
}

void ClockView::Update() {
  const std::time_t t = now();
  std::tm local{};
  localtime_r(&t, &local);
  if (std::abs(local.tm_sec - second_) < kRefresh && local.tm_min == minute_ &&
      local.tm_hour == hour_)
    return;
  hour_ = local.tm_hour;
  minute_ = local.tm_min;
  second_ = local.tm_sec;
  DrawView();
}

void ClockView::Draw(ui::Canvas& c) {
  const std::uint8_t attr = GetColor(2);
  c.Fill(Extent(), U' ', attr);
  // Before the first Update the fields are -1, so only the blank background is drawn.
  if (hour_ < 0) return;
  std::tm t{};
  t.tm_hour = hour_;
  t.tm_min = minute_;
  t.tm_sec = second_;
  c.Text(1, 0, ClockText(t), attr);
}

std::span<const std::uint8_t> ClockView::Palette() const {
  // Both entries are the status line's normal colour.
  static constexpr std::uint8_t p[] = {2, 2};
  return p;
}

}  // namespace varkel::app
