/*
 * Shows key items on a row and turns their keys, and clicks on them, into commands. Update picks
 * the first StatusDef whose range holds the application's help context; drawing, hit testing and
 * event handling then work from current_. Both current_ and pressed_ point into defs_, which is
 * not changed after construction. Draw and ItemAt step through the items with the same spacing, so
 * a change to one needs the same change in the other.
 */
#include "ui/statusline.h"

#include "ui/application.h"
#include "ui/text.h"

namespace varkel::ui {

namespace {
constexpr std::uint8_t kStatusPalette[] = {2, 3, 4, 5, 6, 7};
}

StatusLine::StatusLine(const Rect& bounds, std::vector<StatusDef> defs) : View(bounds), defs_(std::move(defs)) {
  growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  options |= ofPreProcess;
  eventMask = evMouseDown | evKeyDown | evBroadcast;
  Update();
}

std::vector<StatusDef> StatusLine::Standard() {
  return {StatusDef{0, 0xFFFF,
                    {{"~Alt-X~ Exit", kbAltX, cmQuit},
                     {"", kbF10, cmMenu},
                     {"", kbAltF3, cmClose},
                     {"", kbF5, cmZoom},
                     {"", kbF6, cmNext}}}};
}

std::span<const std::uint8_t> StatusLine::Palette() const { return kStatusPalette; }

void StatusLine::Update() {
  std::uint16_t h = 0;
  if (auto* app = Application::Current()) h = app->GetHelpCtx();
  // While no definition is current, the search runs again even for an unchanged context.
  if (h == lastHelp_ && current_) return;
  lastHelp_ = h;
  const StatusDef* found = nullptr;
  for (const auto& d : defs_)
    if (h >= d.min && h <= d.max) { found = &d; break; }
  if (found != current_) {
    current_ = found;
    DrawView();
  }
}

const StatusItem* StatusLine::ItemAt(int px) const {
  if (!current_) return nullptr;
  int x = 1;
  for (const auto& it : current_->items) {
    if (it.text.empty()) continue;
    int w = TildeWidth(it.text);
    // An item owns its text and one blank on each side: "~Alt-X~ Exit" is 10 cells wide, so it
    // takes columns 0 to 11 and the next text starts at x = 13.
    if (px >= x - 1 && px < x + w + 1) return &it;
    x += w + 2;
  }
  return nullptr;
}

void StatusLine::Draw(Canvas& c) {
  c.Fill(Extent(), U' ', GetColor(1));
  if (!current_) return;
  int x = 1;
  for (const auto& it : current_->items) {
    if (it.text.empty()) continue;
    int w = TildeWidth(it.text);
    if (x + w > Size().x) break;
    bool enabled = CommandEnabled(it.command);
    bool down = pressed_ == &it;
    std::uint8_t a = GetColor(down ? (enabled ? 4 : 5) : (enabled ? 1 : 2));
    std::uint8_t h = enabled ? GetColor(down ? 6 : 3) : a;
    c.Fill(Rect(x - 1, 0, x + w + 1, 1), U' ', a);
    c.TildeText(x, 0, it.text, a, h);
    x += w + 2;
  }
}

void StatusLine::HandleEvent(Event& e) {
  if (!current_) return;
  if (e.what == evKeyDown) {
    for (const auto& it : current_->items) {
      if (it.keyCode != kbNoKey && it.keyCode == e.key.code && CommandEnabled(it.command)) {
        // The event is replaced in place, so the caller goes on with a command instead of the key.
        // A disabled item leaves the key as it was.
        e = Event::Command(it.command);
        return;
      }
    }
  } else if (e.what == evMouseDown) {
    // The item is chosen where the button comes up, as its key would be.
    const StatusItem* it = nullptr;
    for (;;) {
      Point p = MakeLocal(e.mouse.where);
      it = Extent().Contains(p) ? ItemAt(p.x) : nullptr;
      if (it != pressed_) { pressed_ = it; DrawView(); }
      if (e.what == evMouseUp) break;
      do GetEvent(e); while (!(e.what & (evMouseMove | evMouseAuto | evMouseUp)));
    }
    pressed_ = nullptr;
    DrawView();
    if (it && CommandEnabled(it->command)) e = Event::Command(it->command);
    else ClearEvent(e);
  } else if (e.what == evBroadcast && e.message.command == cmCommandSetChanged) {
    DrawView();
  }
}

}  // namespace varkel::ui
