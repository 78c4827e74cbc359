/*
 * Shows a text file in a window that scrolls vertically. DocWindow creates the scroll bar and a
 * DocViewer, which reads the whole file once in its constructor; Draw then works from the lines in
 * memory. After a failed read the document is empty and Valid answers false.
 */
#include "app/docviewer.h"

#include <algorithm>

#include "ui/text.h"

namespace varkel::app {

DocViewer::DocViewer(const ui::Rect& bounds, ui::ScrollBar* vscroll, std::string file_name)
    : ui::Scroller(bounds, nullptr, vscroll), fileName_(std::move(file_name)) {
  if (auto doc = ReadDocument(fileName_, error_)) {
    doc_ = std::move(*doc);
  } else {
    valid_ = false;
  }
  SetLimit(static_cast<int>(doc_.Longest), static_cast<int>(doc_.Lines.size()));
}

void DocViewer::Draw(ui::Canvas& c) {
  const std::uint8_t attr = GetColor(1);
  const ui::Point size = Size();
  for (int i = 0; i < size.y; ++i) {
    c.Fill(ui::Rect(0, i, size.x, i + 1), U' ', attr);
    const std::size_t line = static_cast<std::size_t>(delta.y + i);
    // Past the end the row stays blank, as it was filled above: with 12 lines, delta.y 10 and 5
    // rows, only rows 0 and 1 get text.
    if (line >= doc_.Lines.size()) continue;
    std::u32string text = ui::Utf8ToU32(doc_.Lines[line]);
    // Must precede substr, which throws when the start lies beyond the end.
    if (static_cast<std::size_t>(delta.x) >= text.size()) continue;
    text = text.substr(static_cast<std::size_t>(delta.x),
                       static_cast<std::size_t>(std::max(0, size.x)));
    // Control characters of a foreign file are shown as blanks.
    for (auto& ch : text)
      if (ch < 0x20) ch = U' ';
    c.Text(0, i, std::u32string_view(text), attr);
  }
}

void DocViewer::SetState(std::uint16_t mask, bool enable) {
  ui::Scroller::SetState(mask, enable);
  // Shown again: the scroll bar is set to match the document.
  if ((mask & ui::sfVisible) && enable) SetLimit(limit.x, limit.y);
}

bool DocViewer::Valid(std::uint16_t) { return valid_; }

DocWindow::DocWindow(const ui::Rect& bounds, const std::string& title,
                     const std::string& file_name)
    : ui::Window(bounds, title, ui::wnNoNumber) {
  options |= ui::ofTileable;
  const ui::Point size = Size();
  auto* vscroll = new ui::ScrollBar(ui::Rect(size.x - 1, 1, size.x, size.y - 1));
  vscroll->options |= ui::ofPostProcess;
  vscroll->growMode = ui::gfGrowLoX | ui::gfGrowHiX | ui::gfGrowHiY;
  viewer_ = new DocViewer(Interior(), vscroll, file_name);
  Insert(viewer_);
  Insert(vscroll);
}

void DocWindow::HandleEvent(ui::Event& e) {
  // The base class goes first, so an Escape already consumed there no longer closes the window.
  ui::Window::HandleEvent(e);
  if (e.what == ui::evKeyDown && e.key.code == ui::kbEsc) {
    ClearEvent(e);
    Close();  // deletes this
  }
}

DocWindow::~DocWindow() {
  // Cleared only if it still points here, so another window's entry survives.
  if (registry != nullptr && *registry == this) *registry = nullptr;
}

// An 80 x 25 screen gives (1,1)-(77,19).
ui::Rect DocWindowBounds(ui::Point screen) {
  ui::Rect r(0, 0, screen.x, screen.y);
  r.Grow(-1, -1);
  r.b.x -= 2;
  r.b.y -= 5;
  return r;
}

}  // namespace varkel::app
