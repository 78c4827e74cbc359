// The time of day at the right end of the status line.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "ui/view.h"

namespace varkel::app {

// "hh:mm:ss", 24-hour clock.
std::string ClockText(const std::tm& time);

class ClockView : public ui::View {
 public:
  // The last 9 columns of the bottom row of a screen of this size.
  static ui::Rect PlaceOn(ui::Point screen);

  explicit ClockView(const ui::Rect& bounds);

  // Reads the time of day and redraws when the second has changed.
  void Update();
  void Draw(ui::Canvas& canvas) override;
  std::span<const std::uint8_t> Palette() const override;

  // For tests: where the time of day comes from.
  std::function<std::time_t()> now = [] { return std::time(nullptr); };

 private:
  int hour_ = -1, minute_ = -1, second_ = -1;
  static constexpr int kRefresh = 1;  // seconds
};

}  // namespace varkel::app
