/*
 * Formats numbers and text, looks up files, and builds the information and error boxes, whose
 * lines are separated by '\r'. MakeInfoWindow takes its size from MeasureInfoText, and ShowInfo
 * puts that window up for a time. ErrorBox picks a width, has ErrorBoxText break the text to it,
 * and only then can count the rows for the height. ShowInfo and ErrorBox do nothing when there is
 * no current application.
 */
#include "app/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/letter_case.h"
#include "platform/ticks.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/msgbox.h"
#include "ui/text.h"
#include "ui/window.h"

namespace varkel::app {

std::string NameExt(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string RealStr(double value, int width, int decimals) {
  decimals = std::clamp(decimals, 0, 18);
  width = std::clamp(width, 0, 255);
  // printf rounds exact halves to even; the old Str rounded them away from
  // zero, which the playing times shown depend on.
  const double scale = std::pow(10.0, decimals);
  // 0.125 with 2 decimals: 12.5 rounds to 13 and gives 0.13, where printf alone gives 0.12.
  const double rounded = std::round(value * scale) / scale;
  // Room for the largest double: sign, 309 digits, point and 18 decimals make 329 characters.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, rounded);
  return buf;
}

bool FileExists(std::string_view name) {
  std::error_code ec;
  return !FindFiles(name, ec).empty();
}

std::string UpperStr(std::string_view text) { return UpperAscii(text); }

std::size_t TextLength(std::string_view text) { return static_cast<std::size_t>(ui::TextWidth(text)); }

InfoWindowSize MeasureInfoText(std::string_view text) {
  const auto returns = static_cast<int>(std::count(text.begin(), text.end(), '\r'));
  std::size_t widest = 0;
  if (returns == 0) {
    widest = TextLength(text);
  } else {
    std::size_t start = text.find('\r') + 1;  // the first line is not measured
    while (start <= text.size()) {
      const auto end = text.find('\r', start);
      if (end == std::string_view::npos) {
        widest = std::max(widest, TextLength(text.substr(start)));
        break;
      }
      // For "Hi\rabcde\rxyz" the widest is 6, "abcde" and its return, so the window is 14 by 7.
      widest = std::max(widest, TextLength(text.substr(start, end - start)) + 1);
      start = end + 1;
    }
  }
  return {8 + static_cast<int>(widest), 5 + returns};
}

std::unique_ptr<ui::Dialog> MakeInfoWindow(std::string_view text) {
  const auto size = MeasureInfoText(text);
  // Takes off again the 5 and 8 that MeasureInfoText added; the constants must change together.
  const int returns = size.Height - 5;
  const int widest = size.Width - 8;
  auto window = std::make_unique<ui::Dialog>(ui::Rect(0, 0, size.Width, size.Height), "Information");
  window->options |= ui::ofCentered;
  window->flags &= static_cast<std::uint8_t>(~ui::wfClose);
  window->eventMask = 0;
  window->Insert(new ui::StaticText(ui::Rect(3, 2, widest + 4, returns + 3), std::string(text)));
  return window;
}

void ShowInfo(std::string_view text, int ms) {
  auto* app = ui::Application::Current();
  if (app == nullptr) return;
  auto window = MakeInfoWindow(text);
  app->GetDesktop()->Insert(window.get());
  app->Invalidate();
  Delay(ms);
  // The desktop had only a bare pointer. The window is taken out here, before the unique_ptr
  // destroys it at the end of the function.
  app->GetDesktop()->Remove(window.get());
  app->Invalidate();
}

std::string ErrorBoxText(std::string_view text, int width) {
  // The lines come together from a file's name, our words and the system's
  // reason: each starts at the first line's margin, wrapped parts too.
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const auto end = text.find('\r', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // A first line that is empty or all blanks has no first character to find; its own length is
  // then the margin.
  const std::size_t margin = std::min(lines.front().find_first_not_of(' '), lines.front().size());
  const std::string indent(margin, ' ');
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\r';
    const auto first = line.find_first_not_of(' ');
    // A blank line leaves just its '\r', an empty row; ahead of the first text it leaves nothing.
    if (first == std::string::npos) continue;
    bool wrapped = false;
    for (const ui::TextLine& part :
         ui::BreakText(line.substr(first), std::max(1, width - static_cast<int>(margin)))) {
      if (wrapped) out += '\r';
      // A centred part gets the \x03 mark in place of the indent.
      out += (part.centred ? std::string("\x03") : indent) + ui::U32ToUtf8(part.text);
      wrapped = true;
    }
  }
  return out;
}

void ErrorBox(std::string_view text) {
  auto* app = ui::Application::Current();
  if (app == nullptr) return;
  const ui::Point desk = app->GetDesktop()->Size();
  std::size_t widest = 0;
  for (std::size_t start = 0;;) {
    const auto end = text.find('\r', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    const auto first = line.find_first_not_of(' ');
    widest = std::max(widest, first == std::string_view::npos ? 0 : TextLength(line.substr(first)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::size_t margin = std::min(text.find_first_not_of(' '), text.size());
  // The margin is added because ErrorBoxText moves every line to it. A widest line of 50 with
  // margin 1 gives width 57 and 52 columns of text, so it stays whole if the desktop is that wide.
  // The inner max keeps the upper bound from falling below 40, as clamp requires.
  const int width = std::clamp(static_cast<int>(widest + margin) + 6, 40, std::max(40, desk.x));
  // The box's text runs from column 3 to 2 before its right edge.
  const std::string shown = ErrorBoxText(text, width - 5);
  // Counted in the broken text, since wrapping adds rows.
  const int rows = 1 + static_cast<int>(std::count(shown.begin(), shown.end(), '\r'));
  // Up to 3 rows fit the minimum height of 9; 5 rows need 11.
  const int height = std::clamp(rows + 6, 9, std::max(9, desk.y));
  ui::Rect r(0, 0, width, height);
  r.Move((desk.x - width) / 2, (desk.y - height) / 2);
  ui::MessageBoxRect(r, shown, ui::mfError | ui::mfOKButton);
}

}  // namespace varkel::app
