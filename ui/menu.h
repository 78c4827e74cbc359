// Menus: a menu bar on the top row with pull-down boxes.
//
//   varkel::ui::Menu menu{
//     varkel::ui::MenuItem::Sub("  ~F~ile  ", varkel::ui::Menu{
//       varkel::ui::MenuItem::Item("~S~etup", cmSetup, varkel::ui::kbF9, 0, "F9"),
//       varkel::ui::MenuItem::Line(),
//       varkel::ui::MenuItem::Item("E~x~it", varkel::ui::cmQuit, varkel::ui::kbAltX),
//     }),
//   };
//   SetMenuBar(std::make_unique<varkel::ui::MenuBar>(MenuBarBounds(), std::move(menu)));
//
// F10 (or the command cmMenu) enters the bar, Alt plus a bar item's hot
// letter opens its box, a click opens the box under the mouse. In a box the
// hot letter (with or without Alt) chooses the first enabled entry that has
// it. The key of an entry issues its command from anywhere. A chosen entry
// is put into the event queue as a command event; so is a command that
// arrives while the menu runs (a status-line key), which closes the menu.
// Entries whose command is disabled show as such and cannot be chosen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/view.h"

namespace varkel::ui {

struct Menu;

struct MenuItem {
  std::string name;              // "~S~etup"; empty for a separator line
  std::uint16_t command = 0;
  std::uint16_t keyCode = kbNoKey;
  std::uint16_t helpCtx = 0;
  std::string param;             // the key text at the right, e.g. "F9"
  std::shared_ptr<Menu> subMenu;

  static MenuItem Item(std::string name, std::uint16_t command, std::uint16_t key = kbNoKey,
                       std::uint16_t helpCtx = 0, std::string param = {});
  static MenuItem Sub(std::string name, Menu menu, std::uint16_t helpCtx = 0);
  static MenuItem Line();
  bool IsLine() const { return name.empty(); }
};

struct Menu {
  std::vector<MenuItem> items;
  Menu() = default;
  Menu(std::initializer_list<MenuItem> list) : items(list) {}
};

class MenuBox;

class MenuBar : public View {
 public:
  MenuBar(const Rect& bounds, Menu menu);
  ~MenuBar() override;

  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  std::span<const std::uint8_t> Palette() const override;

  const Menu& GetMenu() const { return menu_; }
  // Where the bar's item i begins and ends (columns).
  std::pair<int, int> ItemSpan(int i) const;
  // Index of the bar item with this hot letter, or -1.
  int FindHot(char32_t letter) const;
  // Runs the menu from bar item `index`; returns the chosen command or 0.
  std::uint16_t RunMenu(int index, bool open, bool mouseDown);
  bool Active() const { return active_; }
  int Selected() const { return selected_; }

 private:
  const MenuItem* FindKey(const Menu& m, std::uint16_t key) const;
  Menu menu_;
  int selected_ = -1;
  bool active_ = false;
};

// A pull-down box; shown only while a menu runs.
class MenuBox : public View {
 public:
  MenuBox(const Rect& bounds, const Menu& menu);
  static Rect BoundsFor(const Menu& menu, Point at, Point screen);
  void Draw(Canvas& c) override;
  std::span<const std::uint8_t> Palette() const override;
  // The item at a row inside the box, or -1.
  int ItemAt(Point local) const;
  bool Selectable(int i) const;
  // First enabled entry with this hot letter, or -1.
  int FindHot(char32_t letter) const;
  void Step(int dir);
  const Menu& menu;
  int selected = -1;
};

}  // namespace varkel::ui
