/*
 * Builds the entries of a menu tree, draws the bar and its pull-down boxes, and runs them until a
 * command is chosen or the user leaves. MenuBar::HandleEvent turns a key, click or cmMenu into a
 * call of RunMenu, which reads events in its own loop and drives the open boxes directly. RunMenu
 * returns a command or 0, and HandleEvent queues a nonzero one as a command event. The boxes refer
 * to menus inside the bar's own tree, so that tree must not change while a menu runs.
 */
#include "ui/menu.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/text.h"

namespace varkel::ui {

namespace {
// Indexed from 1 by the enum below, so the order of both must agree: cSelHot is 6 and picks the
// sixth value, 7.
constexpr std::uint8_t kMenuPalette[] = {2, 3, 4, 5, 6, 7};
enum { cNormal = 1, cDisabled, cHot, cSelected, cSelDisabled, cSelHot };
}  // namespace

MenuItem MenuItem::Item(std::string name, std::uint16_t command, std::uint16_t key,
                        std::uint16_t help, std::string param) {
  MenuItem m;
  m.name = std::move(name);
  m.command = command;
  m.keyCode = key;
  m.helpCtx = help;
  m.param = std::move(param);
  return m;
}

// The command stays 0, so code that meets an entry tests subMenu before it asks about the command.
// Copies of the entry share one Menu through the pointer.
MenuItem MenuItem::Sub(std::string name, Menu menu, std::uint16_t help) {
  MenuItem m;
  m.name = std::move(name);
  m.helpCtx = help;
  m.subMenu = std::make_shared<Menu>(std::move(menu));
  return m;
}

// The empty name is what marks a separator, so an Item made with an empty name would count as one
// too.
MenuItem MenuItem::Line() { return MenuItem{}; }

// ---------------------------------------------------------------- MenuBox

MenuBox::MenuBox(const Rect& bounds, const Menu& m) : View(bounds), menu(m) {
  SetState(sfShadow, true);
  // The box handles no events itself; RunMenu moves its selection and redraws it.
  eventMask = 0;
  // Starts on the first entry that is not a separator; selected stays -1 when there is none.
  for (std::size_t i = 0; i < menu.items.size(); ++i)
    if (Selectable(static_cast<int>(i))) { selected = static_cast<int>(i); break; }
}

Rect MenuBox::BoundsFor(const Menu& menu, Point at, Point screen) {
  int names = 0, params = 0;
  for (const auto& it : menu.items) {
    names = std::max(names, TildeWidth(it.name));
    params = std::max(params, it.subMenu ? 1 : TildeWidth(it.param));
  }
  // Six cells cover the borders and margins, and two more separate names from key texts. With
  // names up to 5 wide and key texts up to 2, w is 5 + 4 + 6 = 15: Draw puts the name in columns 3
  // to 7 and the key text in 10 and 11.
  int w = names + (params ? params + 2 : 0) + 6;
  int h = static_cast<int>(menu.items.size()) + 2;
  // A box that would pass the right edge moves left, but never beyond column 0.
  int x = std::max(0, std::min(at.x, screen.x - w));
  return Rect(x, at.y, x + w, at.y + h);
}

// Disabled entries count as selectable, so the highlight can rest on them; choosing one is refused
// later, in RunMenu.
bool MenuBox::Selectable(int i) const {
  return i >= 0 && i < static_cast<int>(menu.items.size()) && !menu.items[i].IsLine();
}

int MenuBox::ItemAt(Point p) const {
  if (p.x < 1 || p.x >= Size().x - 1) return -1;
  // Row 0 is the top border, so it gives -1, and the bottom border gives the item count;
  // Selectable rejects both.
  int i = p.y - 1;
  return Selectable(i) ? i : -1;
}

int MenuBox::FindHot(char32_t letter) const {
  letter = ToUpper(letter);
  // A disabled entry would swallow the letter of a later one that shares it.
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const MenuItem& it = menu.items[i];
    if (it.IsLine() || HotLetter(it.name) != letter) continue;
    if (it.subMenu || CommandEnabled(it.command)) return static_cast<int>(i);
  }
  return -1;
}

void MenuBox::Step(int dir) {
  int n = static_cast<int>(menu.items.size());
  if (n == 0) return;
  int i = selected;
  // At most n tries, so a menu of nothing but separators ends the loop with the selection
  // unchanged.
  for (int k = 0; k < n; ++k) {
    // The second modulo is needed because % keeps the sign: from 0 with dir -1 and n 3, -1 becomes
    // 2.
    i = ((i + dir) % n + n) % n;
    if (Selectable(i)) { selected = i; break; }
  }
  DrawView();
}

void MenuBox::Draw(Canvas& c) {
  std::uint8_t normal = GetColor(cNormal);
  c.Fill(Extent(), U' ', normal);
  c.Box(Extent(), normal, false);
  int w = Size().x;
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const MenuItem& it = menu.items[i];
    int y = static_cast<int>(i) + 1;
    if (it.IsLine()) {
      c.Put(0, y, U'├', normal);
      for (int x = 1; x < w - 1; ++x) c.Put(x, y, U'─', normal);
      c.Put(w - 1, y, U'┤', normal);
      continue;
    }
    bool enabled = it.subMenu || CommandEnabled(it.command);
    bool sel = static_cast<int>(i) == selected;
    std::uint8_t a = GetColor(sel ? (enabled ? cSelected : cSelDisabled) : (enabled ? cNormal : cDisabled));
    // A disabled entry shows its hot letter in the same colour as the rest of its name.
    std::uint8_t h = enabled ? GetColor(sel ? cSelHot : cHot) : a;
    c.Fill(Rect(1, y, w - 1, y + 1), U' ', a);
    c.TildeText(3, y, it.name, a, h);
    std::string param = it.subMenu ? std::string("►") : it.param;
    c.Text(w - 3 - TextWidth(param), y, param, a);
  }
}

std::span<const std::uint8_t> MenuBox::Palette() const { return kMenuPalette; }

// ---------------------------------------------------------------- MenuBar

MenuBar::MenuBar(const Rect& bounds, Menu menu) : View(bounds), menu_(std::move(menu)) {
  growMode = gfGrowHiX;
  options |= ofPreProcess;
  eventMask = evMouseDown | evKeyDown | evCommand;
}

MenuBar::~MenuBar() = default;

std::span<const std::uint8_t> MenuBar::Palette() const { return kMenuPalette; }

// The span is half-open and includes one blank on either side of the name. Names 8 and 6 wide give
// {1, 11} and {11, 19}; an index past the last item gives an empty span.
std::pair<int, int> MenuBar::ItemSpan(int i) const {
  int x = 1;
  for (int k = 0; k < i && k < static_cast<int>(menu_.items.size()); ++k)
    x += TildeWidth(menu_.items[k].name) + 2;
  int w = i < static_cast<int>(menu_.items.size()) ? TildeWidth(menu_.items[i].name) + 2 : 0;
  return {x, x + w};
}

// Unlike the search in a box, this one also finds disabled items.
int MenuBar::FindHot(char32_t letter) const {
  letter = ToUpper(letter);
  for (std::size_t i = 0; i < menu_.items.size(); ++i)
    if (HotLetter(menu_.items[i].name) == letter) return static_cast<int>(i);
  return -1;
}

void MenuBar::Draw(Canvas& c) {
  std::uint8_t normal = GetColor(cNormal);
  c.Fill(Extent(), U' ', normal);
  for (std::size_t i = 0; i < menu_.items.size(); ++i) {
    const MenuItem& it = menu_.items[i];
    auto [x0, x1] = ItemSpan(static_cast<int>(i));
    if (x1 > Size().x) break;
    bool enabled = it.subMenu || CommandEnabled(it.command);
    bool sel = active_ && static_cast<int>(i) == selected_;
    std::uint8_t a = GetColor(sel ? (enabled ? cSelected : cSelDisabled) : (enabled ? cNormal : cDisabled));
    std::uint8_t h = enabled ? GetColor(sel ? cSelHot : cHot) : a;
    c.Fill(Rect(x0, 0, x1, 1), U' ', a);
    c.TildeText(x0 + 1, 0, it.name, a, h);
  }
}

// Searches depth first and returns the first match, enabled or not; callers check the command. The
// kbNoKey test keeps entries without a key from matching an event that carries no key code.
const MenuItem* MenuBar::FindKey(const Menu& m, std::uint16_t key) const {
  for (const auto& it : m.items) {
    if (it.subMenu) {
      if (auto* f = FindKey(*it.subMenu, key)) return f;
    } else if (!it.IsLine() && it.keyCode == key && key != kbNoKey) {
      return &it;
    }
  }
  return nullptr;
}

void MenuBar::HandleEvent(Event& e) {
  std::uint16_t chosen = 0;
  bool ran = false;
  if (e.what == evKeyDown) {
    if (e.key.code == kbF10) {
      chosen = RunMenu(0, false, false);
      ran = true;
    } else if (char a = AltChar(e.key.code); a) {
      int i = FindHot(static_cast<char32_t>(a));
      if (i >= 0) { chosen = RunMenu(i, true, false); ran = true; }
    } else if (const MenuItem* it = FindKey(menu_, e.key.code)) {
      if (CommandEnabled(it->command)) {
        // The key event becomes the command in place and is not cleared, so no second event is
        // queued.
        e = Event::Command(it->command);
        return;
      }
    }
  } else if (e.what == evCommand && e.message.command == cmMenu) {
    chosen = RunMenu(0, false, false);
    ran = true;
  } else if (e.what == evMouseDown && ContainsMouse(e)) {
    Point p = MakeLocal(e.mouse.where);
    for (std::size_t i = 0; i < menu_.items.size(); ++i) {
      auto [x0, x1] = ItemSpan(static_cast<int>(i));
      if (p.x >= x0 && p.x < x1) { chosen = RunMenu(static_cast<int>(i), true, true); break; }
    }
    ran = true;
  }
  // Kept apart from chosen because a menu left without a choice has still used up the event.
  if (ran) {
    ClearEvent(e);
    if (chosen) PutEvent(Event::Command(chosen));
  }
}

std::uint16_t MenuBar::RunMenu(int index, bool open, bool mouseDown) {
  auto* app = Application::Current();
  if (!app || menu_.items.empty()) return 0;
  int n = static_cast<int>(menu_.items.size());
  selected_ = std::clamp(index, 0, n - 1);
  active_ = true;
  // A stack: the pull-down box first, then each submenu above its parent. The application gets raw
  // pointers, so a box must be removed from it before it is destroyed, as closeBoxes does.
  std::vector<std::unique_ptr<MenuBox>> boxes;
  auto closeBoxes = [&](std::size_t keep) {
    while (boxes.size() > keep) {
      app->Remove(boxes.back().get());
      boxes.pop_back();
    }
  };
  auto openBox = [&](const Menu& m, Point at) {
    auto box = std::make_unique<MenuBox>(MenuBox::BoundsFor(m, at, app->Size()), m);
    app->Insert(box.get());
    boxes.push_back(std::move(box));
  };
  auto openBar = [&]() {
    closeBoxes(0);
    const MenuItem& it = menu_.items[selected_];
    if (it.subMenu) openBox(*it.subMenu, {MakeGlobal({ItemSpan(selected_).first, 0}).x, MakeGlobal({0, 1}).y});
    DrawView();
  };
  // Enter on an entry: a submenu opens, a command is chosen.
  auto choose = [&](const MenuItem& it, MenuBox* box) -> std::uint16_t {
    if (it.subMenu) {
      Rect b = box ? box->Bounds() : Rect();
      // The submenu overlaps its parent's right edge by two columns and starts on the row of the
      // selected entry, so box->selected must be set before this call.
      if (box) openBox(*it.subMenu, {b.b.x - 2, b.a.y + box->selected + 1});
      else openBar();
      return 0;
    }
    // Zero keeps the menu open, which is how a disabled entry is refused.
    return CommandEnabled(it.command) ? it.command : 0;
  };
  if (open) openBar(); else DrawView();

  std::uint16_t result = 0;
  bool done = false;
  // True while a button is held; mouse moves change the selection only then.
  bool tracking = mouseDown;
  while (!done) {
    Event e;
    app->GetEvent(e);
    MenuBox* top = boxes.empty() ? nullptr : boxes.back().get();
    if (e.what == evKeyDown) {
      std::uint16_t k = e.key.code;
      char alt = AltChar(k);
      if (k == kbEsc) {
        // Escape goes back one level at a time: the deepest submenu, then the pull-down box, then
        // the bar itself.
        if (boxes.size() > 1) closeBoxes(boxes.size() - 1);
        else if (!boxes.empty()) { closeBoxes(0); DrawView(); }
        else done = true;
      } else if (k == kbF10) {
        done = true;
      } else if (k == kbLeft || k == kbRight) {
        // Left in a submenu returns to its parent. Otherwise both keys move along the bar,
        // wrapping at the ends, and a box opens for the new item if one was open before.
        if (boxes.size() > 1 && k == kbLeft) {
          closeBoxes(boxes.size() - 1);
        } else {
          bool wasOpen = !boxes.empty();
          selected_ = ((selected_ + (k == kbRight ? 1 : -1)) % n + n) % n;
          if (wasOpen) openBar(); else DrawView();
        }
      } else if (k == kbUp || k == kbDown) {
        if (top) top->Step(k == kbDown ? 1 : -1);
        else openBar();
      } else if (k == kbHome || k == kbEnd) {
        if (top) {
          top->selected = k == kbHome ? static_cast<int>(top->menu.items.size()) : -1;
          top->Step(k == kbHome ? 1 : -1);
        }
      } else if (k == kbEnter) {
        if (top && top->selected >= 0) {
          result = choose(top->menu.items[top->selected], top);
          done = result != 0;
        } else if (!top) {
          result = choose(menu_.items[selected_], nullptr);
          done = result != 0;
        }
      } else if (alt || e.key.ch > U' ' || ((k & 0xFF) > ' ' && (k & 0xFF) < 0x7F)) {
        char32_t letter = alt ? static_cast<char32_t>(alt) : e.key.ch ? e.key.ch : static_cast<char32_t>(k & 0xFF);
        // Alt plus a bar item's letter switches menus; otherwise the open
        // box's first entry with the letter is chosen.
        int bar = (alt || !top) ? FindHot(letter) : -1;
        int i = top && bar < 0 ? top->FindHot(letter) : -1;
        if (bar >= 0) {
          selected_ = bar;
          result = choose(menu_.items[bar], nullptr);
          done = result != 0;
        } else if (i >= 0) {
          top->selected = i;
          top->DrawView();
          result = choose(top->menu.items[i], top);
          done = result != 0;
        }
      } else if (const MenuItem* it = FindKey(menu_, k)) {
        if (CommandEnabled(it->command)) { result = it->command; done = true; }
      }
    } else if (e.what == evCommand && e.message.command != cmMenu) {
      // A status-line key or click: the menu closes and the command runs.
      app->PutEvent(e);
      // The result stays 0, so HandleEvent does not queue another command after the one put back
      // here.
      done = true;
    } else if (e.what & (evMouseDown | evMouseMove | evMouseUp | evMouseAuto)) {
      if (e.what == evMouseDown) tracking = true;
      Point g = e.mouse.where;
      bool handled = false;
      // Boxes from the front.
      for (auto it = boxes.rbegin(); it != boxes.rend() && !handled; ++it) {
        MenuBox* b = it->get();
        if (!b->Bounds().Contains(g)) continue;
        handled = true;
        // Closes the boxes in front of the one under the mouse: with three open and the mouse on
        // the second, the distance to rend is 2, so two stay.
        closeBoxes(static_cast<std::size_t>(boxes.rend() - it));
        int i = b->ItemAt(b->MakeLocal(g));
        if (tracking && i >= 0 && i != b->selected) { b->selected = i; b->DrawView(); }
        if (e.what == evMouseUp && i >= 0) {
          result = choose(b->menu.items[i], b);
          done = result != 0;
        }
      }
      if (!handled && Extent().Contains(MakeLocal(g))) {
        handled = true;
        Point p = MakeLocal(g);
        for (int i = 0; i < n; ++i) {
          auto [x0, x1] = ItemSpan(i);
          if (p.x >= x0 && p.x < x1) {
            // Without this test, moves within one item would rebuild its box again and again.
            if (tracking && (i != selected_ || boxes.empty())) { selected_ = i; openBar(); }
            // Releasing on an item with a submenu leaves its box open, so a plain click is enough
            // to open it. An item without one ends the menu, even if its command is disabled.
            if (e.what == evMouseUp && !menu_.items[i].subMenu) {
              result = choose(menu_.items[i], nullptr);
              done = true;
            }
          }
        }
      }
      if (!handled && e.what == evMouseDown) done = true;  // a click elsewhere leaves the menu
      if (e.what == evMouseUp) tracking = false;
    }
  }
  // The boxes must leave the application before the local vector destroys them.
  closeBoxes(0);
  // Cleared before the redraw so that the bar is drawn without a highlight; selected_ keeps its
  // last value.
  active_ = false;
  DrawView();
  return result;
}

}  // namespace varkel::ui
