// The controls of dialogs: static text, labels, buttons, radio buttons and
// scroll bars. Each draws from its own state; keys and clicks it handles are
// cleared (so event.message.info names it as the consumer).
#pragma once

#include <string>
#include <vector>

#include "ui/view.h"

namespace varkel::ui {

// Text broken at carriage returns (and wrapped at blanks); a line that begins
// with character 3 is centred. Colour: index 6 of a dialog.
class StaticText : public View {
 public:
  StaticText(const Rect& bounds, std::string text);
  void Draw(Canvas& c) override;
  std::span<const std::uint8_t> Palette() const override;
  std::string text;
};

// A label for a control: highlighted while the control has the focus; its hot
// letter (Alt+letter) or a click focuses the control.
class Label : public StaticText {
 public:
  Label(const Rect& bounds, std::string text, View* link);
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  std::span<const std::uint8_t> Palette() const override;
  View* link;
};

enum : std::uint8_t { bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02, bfBroadcast = 0x04 };

// A push button: two rows high or more (the face above a shadow row).
// Pressed by a click, Space or Enter while focused, its hot letter, or (as the
// default button) Enter anywhere in the dialog but on another button; it then
// puts its command into the event queue (or broadcasts it with bfBroadcast).
class Button : public View {
 public:
  Button(const Rect& bounds, std::string title, std::uint16_t command, std::uint8_t flags);
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  std::span<const std::uint8_t> Palette() const override;
  virtual void Press();
  // The default button's look: a bfDefault button while no other button
  // of its dialog has the focus.
  bool LooksDefault() const;
  std::string title;
  std::uint16_t command;
  std::uint8_t flags;

 private:
  bool down_ = false;
};

// Radio buttons laid out in columns of the view's height, top to bottom.
// Moving with the arrows, a click or an item's hot letter selects the item.
class RadioButtons : public View {
 public:
  RadioButtons(const Rect& bounds, std::vector<std::string> items);
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  std::span<const std::uint8_t> Palette() const override;
  void SetState(std::uint16_t mask, bool enable) override;

  int Value() const { return value_; }
  void SetValue(int v);
  int Focused() const { return sel_; }
  const std::vector<std::string>& Items() const { return items_; }
  // Where item i starts (view coordinates); -1 x when it does not fit.
  Point ItemPos(int i) const;
  int ItemAt(Point p) const;

 private:
  void MoveTo(int i);
  std::vector<std::string> items_;
  int value_ = 0;
  int sel_ = 0;
};

// A scroll bar: vertical when one column wide, horizontal otherwise. The
// arrows step by arrowStep, the track by pageStep; keys work when it gets
// them (focused, or as a post-processing view): Left/Right, Ctrl-Left/Right,
// Home/End across; Up/Down, PgUp/PgDn, Ctrl-PgUp/Ctrl-PgDn down. Every
// change broadcasts cmScrollBarChanged to the owner.
class ScrollBar : public View {
 public:
  explicit ScrollBar(const Rect& bounds);
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  std::span<const std::uint8_t> Palette() const override;

  void SetParams(int value, int min, int max, int pageStep, int arrowStep);
  void SetValue(int v) { SetParams(v, min_, max_, pageStep_, arrowStep_); }
  void SetRange(int min, int max) { SetParams(value_, min, max, pageStep_, arrowStep_); }
  void SetStep(int page, int arrow) { SetParams(value_, min_, max_, page, arrow); }
  int Value() const { return value_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  int PageStep() const { return pageStep_; }
  int ArrowStep() const { return arrowStep_; }
  bool Vertical() const { return Size().x == 1; }
  // Position of the thumb in the track (0-based), and the track's length.
  int ThumbPos() const;
  int TrackLength() const;
  // Tells the owner that the value changed.
  virtual void ScrollDraw();

 private:
  int value_ = 0, min_ = 0, max_ = 0, pageStep_ = 1, arrowStep_ = 1;
};

// Sends an event straight to a view; returns the consumer when it was cleared.
void* Message(View* receiver, std::uint16_t what, std::uint16_t command, void* info);

}  // namespace varkel::ui
