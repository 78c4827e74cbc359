// Windows and dialogs: a group with a frame, a title and a shadow.
//
// Window flags say what the frame offers: move (drag the title), grow (drag
// the lower right corner), close (the [■] icon, or cmClose from Alt-F3) and
// zoom ([↑] icon or F5). Windows on the desktop come to the front when
// selected; numbered windows (1-9) are chosen with Alt-1..Alt-9.
//
// A Dialog is a grey window that runs modally (Group::ExecView on the
// desktop) and ends on cmOK, cmCancel, cmYes and cmNo; Escape gives cmCancel
// and Enter presses the default button. Tab and Shift-Tab move the focus in
// insertion order.
#pragma once

#include <string>

#include "ui/palette.h"
#include "ui/view.h"

namespace varkel::ui {

class ScrollBar;

enum : std::uint8_t { wfMove = 0x01, wfGrow = 0x02, wfClose = 0x04, wfZoom = 0x08 };
enum { wnNoNumber = 0 };

class Window : public Group {
 public:
  Window(const Rect& bounds, std::string title, int number = wnNoNumber);

  std::string title;
  int number;
  std::uint8_t flags = wfMove | wfGrow | wfClose | wfZoom;
  WindowPalette palette = WindowPalette::Blue;

  // Closes the window if Valid(cmClose): removes and deletes it.
  virtual void Close();
  virtual void Zoom();
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  void SizeLimits(Point& min, Point& max) const override;
  std::span<const std::uint8_t> Palette() const override;
  // A scroll bar on the right (vertical) or bottom frame, inserted; with
  // handleKeyboard it also takes the arrow and page keys (post-processing).
  ScrollBar* StandardScrollBar(bool vertical, bool handleKeyboard);
  // The inside of the frame, in the window's coordinates.
  Rect Interior() const { return Extent().Grown(-1, -1); }

 protected:
  void DrawFrame(Canvas& c);
  // Frame colours: 1 passive, 2 active, 3 icons (of the window's palette).
  void DragMove(Event& e);
  void DragGrow(Event& e);

 private:
  Rect zoomRect_;
};

class Dialog : public Window {
 public:
  Dialog(const Rect& bounds, std::string title);
  void HandleEvent(Event& e) override;
  bool Valid(std::uint16_t command) override;
  std::span<const std::uint8_t> Palette() const override;
};

}  // namespace varkel::ui
