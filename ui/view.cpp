/*
 * Implements the tree of views: Group holds children, passes events down to them, and draws them
 * from back to front. Bounds are relative to the owner, so coordinates and colours are worked out
 * by walking up the owner_ chain. Drawing is indirect: DrawView asks the application for a repaint
 * if the view is exposed, and Draw runs later with a canvas. The order of children_ is the
 * stacking order, with the last child in front. A group deletes the children it still holds when
 * it is destroyed, whereas Remove hands a view back undeleted.
 */
#include "ui/view.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/palette.h"

namespace varkel::ui {

View::View(const Rect& bounds) : bounds_(bounds) {}

View::~View() {
  if (owner_) owner_->Remove(this);
}

Point View::MakeGlobal(Point p) const {
  for (const View* v = this; v; v = v->owner_) p = p + v->bounds_.a;
  return p;
}

Point View::MakeLocal(Point p) const {
  for (const View* v = this; v; v = v->owner_) p = p - v->bounds_.a;
  return p;
}

bool View::ContainsMouse(const Event& e) const {
  return Extent().Contains(MakeLocal(e.mouse.where));
}

void View::Locate(const Rect& r) {
  Point min, max;
  SizeLimits(min, max);
  Rect b = r;
  // The top left corner stays and the size gives way. std::clamp requires min <= max, which
  // overrides of SizeLimits must respect.
  b.b.x = b.a.x + std::clamp(r.Width(), min.x, max.x);
  b.b.y = b.a.y + std::clamp(r.Height(), min.y, max.y);
  if (b == bounds_) return;
  ChangeBounds(b);
  // The owner redraws, not just this view, because the area it has left must be painted too.
  if (owner_) owner_->DrawView();
}

// Moves the edges named in growMode by the owner's change in size d. With gfGrowLoY, gfGrowHiX and
// gfGrowHiY, (0,24)-(80,25) and d = (20,10) give (0,34)-(100,35). The minimum size is enforced
// here, the maximum is not.
Rect View::CalcBounds(Point d) const {
  Rect r = bounds_;
  if (growMode & gfGrowLoX) r.a.x += d.x;
  if (growMode & gfGrowLoY) r.a.y += d.y;
  if (growMode & gfGrowHiX) r.b.x += d.x;
  if (growMode & gfGrowHiY) r.b.y += d.y;
  Point min, max;
  SizeLimits(min, max);
  if (r.Width() < min.x) r.b.x = r.a.x + min.x;
  if (r.Height() < min.y) r.b.y = r.a.y + min.y;
  return r;
}

void View::SizeLimits(Point& min, Point& max) const {
  min = {0, 0};
  max = owner_ ? owner_->Size() : Point{32767, 32767};
}

void View::SetState(std::uint16_t mask, bool enable) {
  std::uint16_t old = state_;
  if (enable) state_ |= mask; else state_ &= ~mask;
  if (old == state_) return;
  if (mask == sfExposed) return;
  if (mask & (sfVisible | sfShadow)) {
    if (owner_) owner_->DrawView();
    // A hidden view should not stay current. If no other child can be selected, SelectNext changes
    // nothing.
    if ((mask & sfVisible) && !enable && owner_ && owner_->Current() == this) owner_->SelectNext(true);
  } else {
    DrawView();
  }
}

void View::Select() {
  if (!owner_ || !(options & ofSelectable)) return;
  if (options & ofTopSelect) owner_->BringToFront(this);
  owner_->SetCurrent(this);
}

void View::Draw(Canvas&) {}

// True when the chain ends at the running application and each view below that top one is visible.
bool View::Exposed() const {
  const View* v = this;
  for (; v->owner_; v = v->owner_)
    if (!(v->state_ & sfVisible)) return false;
  return v == Application::Current();
}

void View::DrawView() {
  if (Exposed()) Application::Current()->Invalidate();
}

// Maps an index through the palette of each view on the way up; the last result is the attribute.
// Index 1 in a palette starting with 2 becomes index 2 for the next owner. Views with an empty
// palette are passed over, and an index outside a palette gives kErrorAttr.
std::uint8_t View::GetColor(int index) const {
  int c = index;
  for (const View* v = this; v; v = v->owner_) {
    auto p = v->Palette();
    if (p.empty()) continue;
    if (c < 1 || c > static_cast<int>(p.size())) return kErrorAttr;
    c = p[c - 1];
  }
  return static_cast<std::uint8_t>(c);
}

void View::HandleEvent(Event& e) {
  if (e.what == evMouseDown && !(state_ & (sfSelected | sfDisabled)) && (options & ofSelectable)) {
    Select();
    // Without ofFirstClick the click that selects a view is used up and does not also act on it.
    if (!(options & ofFirstClick)) ClearEvent(e);
  }
}

void View::ClearEvent(Event& e) {
  e.what = evNothing;
  e.message.info = this;
}

void View::GetEvent(Event& e) {
  if (auto* app = Application::Current()) app->GetEvent(e);
  else e.what = evNothing;
}

void View::PutEvent(const Event& e) {
  if (auto* app = Application::Current()) app->PutEvent(e);
}

bool View::MouseEvent(Event& e, std::uint16_t mask) {
  auto* app = Application::Current();
  if (app) app->TrackMouse(true);
  // Mouse tracking is switched off again even if GetEvent throws.
  struct Untrack {
    Application* app;
    ~Untrack() { if (app) app->TrackMouse(false); }
  } untrack{app};
  do {
    GetEvent(e);
  } while (!(e.what & (mask | evMouseUp)));
  // False means the button came up; e then holds that event.
  return e.what != evMouseUp;
}

bool View::CommandEnabled(std::uint16_t c) const {
  auto* app = Application::Current();
  return !app || app->CommandEnabled(c);
}

bool View::Valid(std::uint16_t) { return true; }

std::uint16_t View::GetHelpCtx() const { return helpCtx; }

int View::Execute() { return cmCancel; }

void View::EndModal(int command) {
  auto* app = Application::Current();
  if (!app) return;
  // Ends the topmost modal group, which need not be the one this view is in. Group::Execute sees a
  // nonzero endState and leaves its loop.
  if (auto* g = dynamic_cast<Group*>(app->TopModal())) g->endState = command;
}

// ---------------------------------------------------------------- Group

Group::Group(const Rect& bounds) : View(bounds) {}

Group::~Group() {
  // Off the screen at once, then the children.
  if (owner_) owner_->Remove(this);
  while (!children_.empty()) {
    View* v = children_.back();
    // Clears owner_ first, so that the child's destructor does not call Remove again.
    Remove(v);
    delete v;
  }
}

bool Group::Holds(const View* v) const {
  return std::find(children_.begin(), children_.end(), v) != children_.end();
}

void Group::Insert(View* v) {
  if (!v) return;
  if (v->owner_) v->owner_->Remove(v);
  Rect b = v->bounds_;
  // Move takes a distance, hence the subtraction: a view 40 wide in a group 80 wide ends up at x =
  // 20 wherever it was.
  if (v->options & ofCenterX) b.Move((Size().x - b.Width()) / 2 - b.a.x, 0);
  if (v->options & ofCenterY) b.Move(0, (Size().y - b.Height()) / 2 - b.a.y);
  v->bounds_ = b;
  auto* app = Application::Current();
  if (app) app->BeginBatch();
  children_.push_back(v);
  // The owner must be set before SetCurrent, because the state changes there climb the owner chain
  // to find out whether to redraw.
  v->owner_ = this;
  if ((v->options & ofSelectable) && (!current_ || (v->options & ofTopSelect))) SetCurrent(v);
  if (GetState(sfExposed)) v->SetState(sfExposed, true);
  DrawView();
  if (app) app->EndBatch();
}

void Group::Remove(View* v) {
  auto it = std::find(children_.begin(), children_.end(), v);
  if (it == children_.end()) return;
  bool wasCurrent = current_ == v;
  if (wasCurrent) {
    // Done while v still has its owner, so that its redraw request can reach the application.
    v->SetState(sfSelected | sfFocused, false);
    current_ = nullptr;
  }
  children_.erase(it);
  v->owner_ = nullptr;
  if (v->GetState(sfExposed)) v->SetState(sfExposed, false);
  if (wasCurrent) {
    // The front-most window takes over in a desktop; the first control in a dialog.
    View* next = nullptr;
    for (auto r = children_.rbegin(); r != children_.rend() && !next; ++r)
      if (((*r)->options & (ofSelectable | ofTopSelect)) == (ofSelectable | ofTopSelect) &&
          (*r)->GetState(sfVisible) && !(*r)->GetState(sfDisabled))
        next = *r;
    SetCurrent(next ? next : FirstSelectable());
  }
  DrawView();
}

void Group::BringToFront(View* v) {
  auto it = std::find(children_.begin(), children_.end(), v);
  if (it == children_.end() || it + 1 == children_.end()) return;
  children_.erase(it);
  children_.push_back(v);
  DrawView();
}

void Group::SetCurrent(View* v) {
  if (current_ == v) return;
  auto* app = Application::Current();
  if (app) app->BeginBatch();
  View* old = current_;
  if (old) {
    // Focus goes before selection here, and the new view gets them in the opposite order, so a
    // view is not focused without being selected.
    old->SetState(sfFocused, false);
    old->SetState(sfSelected, false);
  }
  current_ = v;
  if (v) {
    v->SetState(sfSelected, true);
    if (GetState(sfFocused)) v->SetState(sfFocused, true);
  }
  if (app) app->EndBatch();
}

View* Group::FirstSelectable() const {
  for (View* v : children_)
    if ((v->options & ofSelectable) && v->GetState(sfVisible) && !v->GetState(sfDisabled)) return v;
  return nullptr;
}

void Group::SelectNext(bool forwards) {
  if (children_.empty()) return;
  int n = static_cast<int>(children_.size());
  auto it = std::find(children_.begin(), children_.end(), current_);
  // With no current child the start is chosen so that the first step lands on the first child
  // forwards, or on the last one backwards.
  int start = it == children_.end() ? (forwards ? n - 1 : 0) : static_cast<int>(it - children_.begin());
  for (int k = 1; k <= n; ++k) {
    // The second modulo handles negative values: backwards from 0 among 3 children, -1 becomes 2.
    // The last step, k = n, comes back to the start.
    int i = ((start + (forwards ? k : -k)) % n + n) % n;
    View* v = children_[i];
    if ((v->options & ofSelectable) && v->GetState(sfVisible) && !v->GetState(sfDisabled)) {
      if (v->options & ofTopSelect) BringToFront(v);
      SetCurrent(v);
      return;
    }
  }
}

void Group::DrawChildren(Canvas& c) {
  for (View* v : children_) {
    if (!v->GetState(sfVisible)) continue;
    Canvas sub = c.Sub(v->Bounds());
    v->Draw(sub);
    if (v->GetState(sfShadow)) {
      Rect b = v->Bounds();
      // Bounds (10,5)-(30,15) give a right strip (30,6)-(32,16) and a lower strip (12,15)-(30,16).
      // They do not overlap, so no cell is darkened twice. They lie outside the child, hence c and
      // not sub.
      c.Shadow(Rect(b.b.x, b.a.y + 1, b.b.x + 2, b.b.y + 1));
      c.Shadow(Rect(b.a.x + 2, b.b.y, b.b.x, b.b.y + 1));
    }
  }
}

void Group::Draw(Canvas& c) { DrawChildren(c); }

void Group::Dispatch(View* v, Event& e) {
  // An earlier handler may have taken v out of the group while the caller still goes through its
  // copy of the list.
  if (!v || !Holds(v)) return;
  // Disabled or hidden views miss keys and mouse events but still get commands and broadcasts.
  if (v->GetState(sfDisabled) && (e.what & (evMouse | evKeyboard))) return;
  if (!v->GetState(sfVisible) && (e.what & (evMouse | evKeyboard))) return;
  if (e.what & v->eventMask) v->HandleEvent(e);
}

void Group::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evNothing) return;
  // Handlers may insert, remove or reorder children, which would invalidate iterators into
  // children_.
  std::vector<View*> snapshot = children_;
  // Keys and commands go to the ofPreProcess views, the current child, then the ofPostProcess
  // views, until one clears the event. A handler may turn a key into a command; the views after it
  // then see the command.
  if (e.what & (evKeyboard | evCommand)) {
    phase = Phase::PreProcess;
    for (View* v : snapshot) {
      if (e.what == evNothing) break;
      if (v->options & ofPreProcess) Dispatch(v, e);
    }
    phase = Phase::Focused;
    if (e.what != evNothing) Dispatch(current_, e);
    phase = Phase::PostProcess;
    for (View* v : snapshot) {
      if (e.what == evNothing) break;
      if (v->options & ofPostProcess) Dispatch(v, e);
    }
    phase = Phase::Focused;
  } else if (e.what & evBroadcast) {
    for (View* v : snapshot) {
      if (e.what == evNothing) break;
      Dispatch(v, e);
    }
  } else if (e.what & evMouse) {
    for (auto r = snapshot.rbegin(); r != snapshot.rend(); ++r) {
      View* v = *r;
      if (v->GetState(sfVisible) && v->Bounds().Contains(MakeLocal(e.mouse.where) )) {
        Dispatch(v, e);
        // The front-most visible view under the pointer ends the search even if it is disabled, so
        // clicks do not fall through to views behind it.
        break;
      }
    }
  }
}

void Group::ChangeBounds(const Rect& bounds) {
  // Must be taken before the bounds change. A pure move gives (0,0) and leaves the children alone,
  // as their bounds are relative.
  Point delta = bounds.Size() - Size();
  View::ChangeBounds(bounds);
  if (delta == Point{0, 0}) return;
  for (View* v : children_) v->ChangeBounds(v->CalcBounds(delta));
}

void Group::SetState(std::uint16_t mask, bool enable) {
  View::SetState(mask, enable);
  // Focus follows the chain of current children, while exposure goes to all of them.
  if ((mask & sfFocused) && current_) current_->SetState(sfFocused, enable);
  if (mask & sfExposed)
    for (View* v : children_) v->SetState(sfExposed, enable);
}

bool Group::Valid(std::uint16_t command) {
  for (View* v : children_)
    if (!v->Valid(command)) return false;
  return true;
}

std::uint16_t Group::GetHelpCtx() const {
  // The innermost current view with a nonzero context wins; StatusLine::Update chooses its items
  // by this value.
  std::uint16_t h = current_ ? current_->GetHelpCtx() : 0;
  return h ? h : helpCtx;
}

int Group::Execute() {
  do {
    // Reset on each round, so that after a child refuses the command in Valid the loop waits for a
    // new one.
    endState = 0;
    do {
      Event e;
      GetEvent(e);
      HandleEvent(e);
    } while (endState == 0);
  } while (!Valid(static_cast<std::uint16_t>(endState)));
  return endState;
}

int Group::ExecView(View* p) {
  if (!p) return cmCancel;
  auto* app = Application::Current();
  bool inserted = false;
  View* saveCurrent = current_;
  if (!p->owner_) {
    Insert(p);
    inserted = true;
  }
  if (p->owner_ == this) SetCurrent(p);
  p->SetState(sfModal, true);
  if (auto* g = dynamic_cast<Group*>(p); g && !g->Current()) g->SetCurrent(g->FirstSelectable());
  // The modal state ends even when the loop is left by an exception.
  struct Guard {
    Group* group;
    View* view;
    Application* app;
    bool inserted;
    // Pops the modal view before removing it, and removes it only if ExecView inserted it. The
    // view is not deleted and stays the caller's.
    ~Guard() {
      if (app) app->PopModal();
      view->SetState(sfModal, false);
      if (inserted) group->Remove(view);
    }
  };
  if (app) app->PushModal(p);
  int result;
  {
    Guard guard{this, p, app, inserted};
    result = p->Execute();
  }
  // Input lines with a history list keep what was confirmed.
  if (result != cmCancel) {
    // Sent straight to p, which may have left the group by now but still exists.
    Event rec = Event::Broadcast(cmRecordHistory, p);
    p->HandleEvent(rec);
  }
  // Removing p may have made another child current; the earlier one gets its place back if it is
  // still in the group.
  if (saveCurrent && saveCurrent != p && Holds(saveCurrent)) SetCurrent(saveCurrent);
  return result;
}

}  // namespace varkel::ui
