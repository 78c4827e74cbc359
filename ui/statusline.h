// The status line on the bottom row: key items with texts ("~F9~ Setup")
// and hidden items (no text, key only). It sees every key and click before
// the views do (Application::GetEvent) and turns its keys into their
// commands, when enabled; a click on an item gives the same command.
// Definitions are chosen by the focused view's help context.
#pragma once

#include <string>
#include <vector>

#include "ui/view.h"

namespace varkel::ui {

struct StatusItem {
  std::string text;              // "~F1~ ZyX»VOC"; empty: hidden item
  std::uint16_t keyCode = kbNoKey;
  std::uint16_t command = 0;
};

struct StatusDef {
  std::uint16_t min = 0, max = 0xFFFF;   // help contexts it applies to
  std::vector<StatusItem> items;
};

class StatusLine : public View {
 public:
  StatusLine(const Rect& bounds, std::vector<StatusDef> defs);
  // Alt-X exit, and the hidden keys F10 menu, Alt-F3 close, F5 zoom, F6 next.
  static std::vector<StatusDef> Standard();

  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  std::span<const std::uint8_t> Palette() const override;
  // Picks the definition for the current help context (called when idle).
  void Update();
  const StatusDef* Current() const { return current_; }
  // The item under a column, or null.
  const StatusItem* ItemAt(int x) const;

 private:
  std::vector<StatusDef> defs_;
  const StatusDef* current_ = nullptr;
  std::uint16_t lastHelp_ = 0xFFFF;
  const StatusItem* pressed_ = nullptr;
};

}  // namespace varkel::ui
