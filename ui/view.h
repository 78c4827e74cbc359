// Views and groups: the tree every screen element lives in.
//
// A View owns a rectangle in its owner's coordinates, state and option bits,
// an event mask and a help context. It draws itself from its state into a
// Canvas (Draw) and says what happened to an event in HandleEvent: it either
// consumes the event (ClearEvent, which remembers the consumer in
// event.message.info) or leaves it for others. DrawView() asks for a repaint;
// the application repaints the whole tree into its screen buffer and the back
// end sends only the cells that changed.
//
// A Group holds child views in z-order (the last inserted is in front) and
// focuses them in insertion order (Tab order). A group deletes the children
// it still holds when it is destroyed; a view that is destroyed removes
// itself from its owner, so a dialog held by value is fine as long as it dies
// before its owner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "ui/event.h"
#include "ui/geometry.h"
#include "ui/screen.h"

namespace varkel::ui {

class Group;
class Application;

// State bits.
enum : std::uint16_t {
  sfVisible = 0x001,
  sfCursorVis = 0x002,
  sfCursorIns = 0x004,
  sfShadow = 0x008,
  sfActive = 0x010,
  sfSelected = 0x020,
  sfFocused = 0x040,
  sfDragging = 0x080,
  sfDisabled = 0x100,
  sfModal = 0x200,
  sfExposed = 0x800,  // in the application's tree: on the screen unless covered or hidden
};

// Option bits.
enum : std::uint16_t {
  ofSelectable = 0x001,
  ofTopSelect = 0x002,
  ofFirstClick = 0x004,
  ofFramed = 0x008,
  ofPreProcess = 0x010,
  ofPostProcess = 0x020,
  ofTileable = 0x080,
  ofCenterX = 0x100,
  ofCenterY = 0x200,
  ofCentered = 0x300,
};

// Grow modes: which edges follow the owner's bottom-right corner on a resize.
enum : std::uint8_t {
  gfGrowLoX = 0x01,
  gfGrowLoY = 0x02,
  gfGrowHiX = 0x04,
  gfGrowHiY = 0x08,
  gfGrowAll = 0x0F,
};

// Which pass of a group's dispatch a focused event is in.
enum class Phase { Focused, PreProcess, PostProcess };

class View {
 public:
  explicit View(const Rect& bounds);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry, in the owner's coordinates.
  Rect Bounds() const { return bounds_; }
  Rect Extent() const { return Rect({0, 0}, bounds_.Size()); }
  Point Origin() const { return bounds_.a; }
  Point Size() const { return bounds_.Size(); }
  Point MakeGlobal(Point local) const;
  Point MakeLocal(Point global) const;
  bool ContainsMouse(const Event& e) const;
  // Moves or resizes the view and repaints.
  void Locate(const Rect& bounds);
  void MoveTo(int x, int y) { Locate(Rect({x, y}, Point{x, y} + Size())); }
  virtual void ChangeBounds(const Rect& bounds) { bounds_ = bounds; DrawView(); }
  // New bounds after the owner changed size by delta, following growMode.
  virtual Rect CalcBounds(Point delta) const;
  virtual void SizeLimits(Point& min, Point& max) const;

  // State and options.
  std::uint16_t State() const { return state_; }
  bool GetState(std::uint16_t mask) const { return (state_ & mask) == mask; }
  virtual void SetState(std::uint16_t mask, bool enable);
  void Show() { SetState(sfVisible, true); }
  void Hide() { SetState(sfVisible, false); }
  // Makes this view its owner's current view (and brings it to front if ofTopSelect).
  void Select();
  std::uint16_t options = 0;
  std::uint16_t eventMask = evMouseDown | evKeyDown | evCommand;
  std::uint8_t growMode = 0;
  std::uint16_t helpCtx = 0;

  // Drawing.
  virtual void Draw(Canvas& canvas);
  void DrawView();
  bool Exposed() const;
  // The cursor (in view coordinates) shown while this view is focused with sfCursorVis.
  Point cursor;
  void SetCursor(int x, int y) { cursor = {x, y}; DrawView(); }
  void ShowCursor() { SetState(sfCursorVis, true); }
  void HideCursor() { SetState(sfCursorVis, false); }

  // Palette: a view's palette maps its colour indices (1-based) into its
  // owner's palette; an empty palette passes indices through. The
  // application's palette holds the attributes (see ui/palette.h).
  virtual std::span<const std::uint8_t> Palette() const { return {}; }
  std::uint8_t GetColor(int index) const;

  // Events.
  virtual void HandleEvent(Event& e);
  void ClearEvent(Event& e);
  void GetEvent(Event& e);
  void PutEvent(const Event& e);
  // Fetches events until one in mask arrives; false when it was the mouse-up.
  bool MouseEvent(Event& e, std::uint16_t mask);
  bool CommandEnabled(std::uint16_t command) const;
  virtual bool Valid(std::uint16_t command);
  virtual std::uint16_t GetHelpCtx() const;

  // Modal run: Execute is the loop of a modal view; EndModal ends the
  // innermost modal loop with a command once Valid(command) agrees.
  virtual int Execute();
  void EndModal(int command);

  Group* Owner() const { return owner_; }

 private:
  friend class Group;
  Group* owner_ = nullptr;
  Rect bounds_;
  std::uint16_t state_ = sfVisible;
};

class Group : public View {
 public:
  explicit Group(const Rect& bounds);
  ~Group() override;

  // Inserts in front of all children; the group now owns the view.
  void Insert(View* v);
  template <class T> T* Insert(std::unique_ptr<T> v) { T* p = v.release(); Insert(p); return p; }
  // Takes the view out; ownership goes back to the caller.
  void Remove(View* v);
  void BringToFront(View* v);
  const std::vector<View*>& Children() const { return children_; }
  bool Holds(const View* v) const;

  View* Current() const { return current_; }
  void SetCurrent(View* v);
  // Moves the focus to the next (or previous) selectable child in insertion order.
  void SelectNext(bool forwards);
  View* FirstSelectable() const;

  void Draw(Canvas& canvas) override;
  void HandleEvent(Event& e) override;
  void ChangeBounds(const Rect& bounds) override;
  void SetState(std::uint16_t mask, bool enable) override;
  bool Valid(std::uint16_t command) override;
  std::uint16_t GetHelpCtx() const override;

  int Execute() override;
  // Runs p modally inside this group (inserting it if it has no owner, and
  // removing it again afterwards); returns the command that ended it.
  int ExecView(View* p);

  Phase phase = Phase::Focused;
  int endState = 0;

 protected:
  // Draws the children back to front, with their shadows.
  void DrawChildren(Canvas& canvas);

 private:
  void Dispatch(View* v, Event& e);
  std::vector<View*> children_;
  View* current_ = nullptr;
};

}  // namespace varkel::ui
