// The Convert and Play menus as the program shows them, and the status
// line's keys in step with them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/mainapp.h"

namespace varkel::app {
namespace {

// A comparable copy of the menu fields the tests care about. The defaulted equality covers all
// four, so comparing two vectors checks the order and the length as well.
struct Shown {
  std::string name, param;
  std::uint16_t key;
  Command command;
  bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable entries when a comparison
// fails. The key is not printed, so two entries that differ in nothing else look alike in the
// failure text.
void PrintTo(const Shown& s, std::ostream* os) { *os << s.name << " " << s.param << " " << s.command; }

std::vector<Shown> Entries(const ui::Menu& menu) {
  std::vector<Shown> out;
  for (const ui::MenuItem& i : menu.items) out.push_back({i.name, i.param, i.keyCode, i.command});
  return out;
}

// The name must match exactly, with its tildes and blanks. Throwing makes a renamed menu fail the
// test by name. The result refers into the menu tree, so callers keep the bar in a local while
// they use it.
const ui::Menu& Submenu(const ui::Menu& bar, std::string_view name) {
  for (const ui::MenuItem& i : bar.items)
    if (i.name == name) return *i.subMenu;
  throw std::runtime_error("no submenu " + std::string(name));
}

// A separator shows up as an item with empty texts, no key and command 0.
const Shown kLine{"", "", 0, 0};

TEST(Menus, ConvertAndPlayListTheFileCommandsInTheirOrder) {
  const ui::Menu bar = MainMenu();
  EXPECT_EQ(Entries(Submenu(bar, "  ~C~onvert ◄►  ")),
            (std::vector<Shown>{{"~Z~VD ► VOC", "F1", ui::kbF1, cmZvdToVoc},
                                kLine,
                                {"~V~OC ► ZVD", "F2", ui::kbF2, cmVocToZvd},
                                {"VOC ► ~9~600", "F3", ui::kbF3, cmResampleVoc},
                                kLine,
                                {"V~O~C ► WAV", "F4", ui::kbF4, cmVocToWav},
                                {"~W~AV ► VOC", "F5", ui::kbF5, cmWavToVoc},
                                kLine,
                                {"W~A~V ► ZVD", "F6", ui::kbF6, cmWavToZvd},
                                {"ZVD ► ~W~AV", "F7", ui::kbF7, cmZvdToWav}}));
  std::vector<Shown> play = Entries(Submenu(bar, "  ~P~lay ■◄  "));
  // This has to stop the test before the resize: growing a shorter list would pad it with empty
  // entries, and those equal kLine.
  ASSERT_GE(play.size(), 11u);
  play.resize(11);  // the recording after them is no file command
  EXPECT_EQ(play, (std::vector<Shown>{{"V~O~C ► SB", "Ctrl-F1", ui::kbCtrlF1, cmPlayVocSb},
                                      {"V~O~C ► SPK", "Crtl-F2", ui::kbCtrlF2, cmPlayVocSpeaker},
                                      {"VO~C~ ► ZyXEL", "Ctrl-F3", ui::kbCtrlF3, cmPlayVocModem},
                                      kLine,
                                      {"Z~V~D ► SB", "Crtl-F5", ui::kbCtrlF5, cmPlayZvdSb},
                                      {"ZV~D~ ► SPK", "Ctrl-F6", ui::kbCtrlF6, cmPlayZvdSpeaker},
                                      {"~Z~VD ► ZyXEL", "Crtl-F4", ui::kbCtrlF4, cmPlayZvdModem},
                                      kLine,
                                      {"~W~AV ► SB", "Ctrl-F7", ui::kbCtrlF7, cmPlayWavSb},
                                      {"~W~AV ► SPK", "Ctrl-F8", ui::kbCtrlF8, cmPlayWavSpeaker},
                                      {"~W~AV ► ZyXEL", "Ctrl-F9", ui::kbCtrlF9, cmPlayWavModem}}));
}

TEST(Menus, StatusLineKeysAreThoseOfTheMenuEntries) {
  const ui::Menu bar = MainMenu();
  std::vector<Shown> entries = Entries(Submenu(bar, "  ~C~onvert ◄►  "));
  const std::vector<Shown> play = Entries(Submenu(bar, "  ~P~lay ■◄  "));
  // A key on the status line may belong to either menu, so both lists are searched as one.
  entries.insert(entries.end(), play.begin(), play.end());
  int file_items = 0;
  const std::vector<ui::StatusDef> status = MainStatusLine();
  for (const ui::StatusItem& item : status.at(0).items) {
    if (!IsFileCommand(item.command)) continue;
    ++file_items;
    bool found = false;
    for (const Shown& e : entries) {
      // The search goes on after a match, so if a command stood in the menus twice, both entries
      // would need the status line's key.
      if (e.command != item.command) continue;
      found = true;
      EXPECT_EQ(item.keyCode, e.key) << item.text;
    }
    EXPECT_TRUE(found) << item.text;
  }
  // Without this count the test would pass if the status line held no file commands at all, since
  // the loop would then check nothing.
  EXPECT_EQ(file_items, 4);
}

}  // namespace
}  // namespace varkel::app
