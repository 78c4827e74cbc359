// The framework's logic against the screen-buffer back end: no terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/console.h"
#include "ui/controls.h"
#include "ui/filedialog.h"
#include "ui/inputline.h"
#include "ui/lists.h"
#include "ui/menu.h"
#include "ui/msgbox.h"
#include "ui/palette.h"
#include "ui/statusline.h"
#include "ui/text.h"
#include "ui/window.h"

namespace {

using varkel::ui::Event;
using varkel::ui::Point;
using varkel::ui::Rect;

// Records the commands that reach the application and the idle calls.
class TestApp : public varkel::ui::Application {
 public:
  explicit TestApp(std::unique_ptr<varkel::ui::Backend> b) : varkel::ui::Application(std::move(b)) {}
  // The base class goes first, so only commands it leaves over are recorded. That is why cmQuit is
  // in none of the expected lists. Clearing the event marks the command as consumed.
  void HandleEvent(Event& e) override {
    varkel::ui::Application::HandleEvent(e);
    if (e.what == varkel::ui::evCommand) {
      commands.push_back(e.message.command);
      ClearEvent(e);
    }
  }
  void Idle() override {
    varkel::ui::Application::Idle();
    ++idles;
    // Runs after the count is raised, so a hook sees idles as at least 1.
    if (onIdle) onIdle();
  }
  std::vector<std::uint16_t> commands;
  int idles = 0;
  std::function<void()> onIdle;
};

// Runs the framework on a BufferBackend, with input queued in advance. When the queue runs dry the
// backend calls onEmpty, where a test can look at the result of the last input and push the next
// one. A script must finish with something that ends the loop, such as Escape in a dialog or
// Quit() for Run, or the test does not return.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { Make({80, 25}); }
  void Make(Point size) {
    // The old application goes first, so that two never exist at once.
    app.reset();
    auto b = std::make_unique<varkel::ui::BufferBackend>(size);
    // Taken before the move: the application owns the backend from then on, and this plain pointer
    // is valid only as long as that application lives.
    backend = b.get();
    app = std::make_unique<TestApp>(std::move(b));
  }
  // The screen as the last flush left it.
  std::string Row(int y) const { return backend->screen.Row(y); }
  std::uint8_t AttrAt(int x, int y) const { return backend->screen.At(x, y).attr; }
  // Find answers with a negative x when the text is not on the screen.
  bool Shows(const std::string& s) const { return backend->screen.Find(s).x >= 0; }
  void Keys(std::initializer_list<std::uint16_t> keys) { for (auto k : keys) backend->PushKey(k); }
  // Only queues the command; it takes effect once the loop has handled all that was pushed before
  // it.
  void Quit() { backend->Push(Event::Command(varkel::ui::cmQuit)); }
  // Runs a dialog with the input already scripted; the script must end it.
  int Exec(varkel::ui::View* d) { return app->GetDesktop()->ExecView(d); }

  varkel::ui::BufferBackend* backend = nullptr;
  std::unique_ptr<TestApp> app;
};

// ---------------------------------------------------------------- focus and tab order

TEST_F(UiTest, TabOrderFollowsInsertionAndSkipsWhatCannotBeSelected) {
  varkel::ui::Dialog d(Rect(0, 0, 50, 15), "Order");
  auto* input = new varkel::ui::InputLine(Rect(3, 2, 20, 3), 20);
  auto* text = new varkel::ui::StaticText(Rect(3, 4, 20, 5), "not selectable");
  auto* radios = new varkel::ui::RadioButtons(Rect(3, 6, 20, 8), {"~A~", "~B~"});
  auto* ok = new varkel::ui::Button(Rect(30, 2, 40, 4), "~O~K", varkel::ui::cmOK, varkel::ui::bfDefault);
  auto* cancel = new varkel::ui::Button(Rect(30, 5, 40, 7), "Cancel", varkel::ui::cmCancel, varkel::ui::bfNormal);
  d.Insert(input);
  d.Insert(text);
  // The label is inserted between the text and the radio buttons, yet neither it nor the text may
  // turn up in the order expected below.
  d.Insert(new varkel::ui::Label(Rect(2, 1, 10, 2), "~N~ame", input));
  d.Insert(radios);
  d.Insert(ok);
  d.Insert(cancel);
  std::vector<varkel::ui::View*> seen;
  auto record = [&] { seen.push_back(d.Current()); };
  // The focus is recorded before each key, so entry n is the state after n keys. Five Tabs go
  // round from input by way of cancel and on to radios, two Shift-Tabs go back over input to
  // cancel, and the eighth call ends the dialog.
  backend->onEmpty = [&] {
    record();
    if (seen.size() <= 5) backend->PushKey(varkel::ui::kbTab);
    else if (seen.size() <= 7) backend->PushKey(varkel::ui::kbShiftTab);
    else backend->PushKey(varkel::ui::kbEsc);
  };
  EXPECT_EQ(Exec(&d), varkel::ui::cmCancel);
  ASSERT_GE(seen.size(), 8u);
  std::vector<varkel::ui::View*> expected = {input, radios, ok, cancel, input, radios, input, cancel};
  EXPECT_EQ(std::vector<varkel::ui::View*>(seen.begin(), seen.begin() + 8), expected);
}

TEST_F(UiTest, LabelHotKeyAndClickFocusTheirControl) {
  varkel::ui::Dialog d(Rect(0, 0, 50, 15), "Labels");
  auto* first = new varkel::ui::InputLine(Rect(3, 2, 20, 3), 20);
  auto* second = new varkel::ui::InputLine(Rect(3, 5, 20, 6), 20);
  d.Insert(first);
  d.Insert(second);
  d.Insert(new varkel::ui::Label(Rect(2, 4, 12, 5), "~S~econd", second));
  // Centring moves the dialog away from the rectangle given above, so the click has to be worked
  // out with MakeGlobal while the dialog is on the screen.
  d.options |= varkel::ui::ofCentered;
  std::vector<varkel::ui::View*> seen;
  int step = 0;
  backend->onEmpty = [&] {
    seen.push_back(d.Current());
    switch (step++) {
      case 0: backend->PushKey(varkel::ui::kbAltS); break;
      case 1: backend->PushClick(first->MakeGlobal({1, 0})); break;
      default: backend->PushKey(varkel::ui::kbEsc);
    }
  };
  Exec(&d);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], first);
  EXPECT_EQ(seen[1], second);
  EXPECT_EQ(seen[2], first);
}

// ---------------------------------------------------------------- event loop

TEST_F(UiTest, IdleRunsWhenNothingWaitsAlsoInsideAModalDialog) {
  varkel::ui::Dialog d(Rect(0, 0, 30, 8), "Modal");
  d.Insert(new varkel::ui::Button(Rect(2, 2, 12, 4), "O~K~", varkel::ui::cmOK, varkel::ui::bfDefault));
  int idlesInDialog = 0;
  app->onIdle = [&] {
    // The dialog has an owner only while it is being executed, so idle calls from elsewhere do not
    // count. The third one presses Enter for the default button, and the count must then stay at
    // 3.
    if (d.Owner() && ++idlesInDialog == 3) backend->PushKey(varkel::ui::kbEnter);
  };
  EXPECT_EQ(Exec(&d), varkel::ui::cmOK);
  EXPECT_EQ(idlesInDialog, 3);
}

TEST_F(UiTest, PutEventQueueKeepsOrderAndClearEventNamesTheConsumer) {
  // Events that were put back come out first in, first out, with no event loop running.
  app->PutEvent(Event::Command(120));
  app->PutEvent(Event::Command(121));
  Event e;
  app->GetEvent(e);
  EXPECT_EQ(e.message.command, 120);
  app->GetEvent(e);
  EXPECT_EQ(e.message.command, 121);
  varkel::ui::StaticText v(Rect(0, 0, 1, 1), "");
  v.ClearEvent(e);
  EXPECT_EQ(e.what, varkel::ui::evNothing);
  // ClearEvent leaves the address of the view that took the event in info, so a caller can find
  // out who consumed it.
  EXPECT_EQ(e.message.info, &v);
}

TEST_F(UiTest, RunEndsOnQuitAndStatusKeysBecomeCommands) {
  // The item with an empty text is not drawn, but its key still works: Ctrl-F4 gives 110. F2
  // belongs to no item and must give nothing, and Alt-X ends Run.
  app->SetStatusLine(std::make_unique<varkel::ui::StatusLine>(app->StatusLineBounds(), std::vector<varkel::ui::StatusDef>{
      {0, 0xFFFF, {{"~F1~ ZyX»VOC", varkel::ui::kbF1, 106}, {"", varkel::ui::kbCtrlF4, 110}, {"E~x~it", varkel::ui::kbAltX, varkel::ui::cmQuit}}}}));
  Keys({varkel::ui::kbF1, varkel::ui::kbCtrlF4, varkel::ui::kbF2, varkel::ui::kbAltX});
  app->Run();
  EXPECT_EQ(app->commands, (std::vector<std::uint16_t>{106, 110}));
  // Row 24 is the last of the 25. The tildes only mark the highlighted part and are not drawn.
  EXPECT_NE(Row(24).find("F1 ZyX»VOC"), std::string::npos);
  EXPECT_NE(Row(24).find("Exit"), std::string::npos);
}

TEST_F(UiTest, ClickOnStatusItemGivesItsCommand) {
  app->SetStatusLine(std::make_unique<varkel::ui::StatusLine>(app->StatusLineBounds(), std::vector<varkel::ui::StatusDef>{
      {0, 0xFFFF, {{"~F2~ VOC»ZyX", varkel::ui::kbF2, 105}, {"E~x~it", varkel::ui::kbAltX, varkel::ui::cmQuit}}}}));
  // Nothing has been drawn yet, and the click position is looked up in the screen buffer.
  app->Repaint();
  Point at = backend->screen.Find("VOC»ZyX");
  ASSERT_GE(at.x, 0);
  backend->PushClick(at);
  Quit();
  app->Run();
  EXPECT_EQ(app->commands, (std::vector<std::uint16_t>{105}));
}

// ---------------------------------------------------------------- command sets

TEST_F(UiTest, DisabledCommandsDoNothingAndShowAsDisabled) {
  using varkel::ui::MenuItem;
  app->SetMenuBar(std::make_unique<varkel::ui::MenuBar>(app->MenuBarBounds(), varkel::ui::Menu{
      MenuItem::Sub("~P~lay", varkel::ui::Menu{
          MenuItem::Item("VO~C~ ► ZyXEL", 129, varkel::ui::kbCtrlF3, 0, "Ctrl-F3"),
          MenuItem::Item("~Z~VD ► ZyXEL", 110, varkel::ui::kbCtrlF4, 0, "Crtl-F4"),
      })}));
  app->SetStatusLine(std::make_unique<varkel::ui::StatusLine>(app->StatusLineBounds(), std::vector<varkel::ui::StatusDef>{
      {0, 0xFFFF, {{"~C_F4~ PlayZyX", varkel::ui::kbCtrlF4, 110}}}}));
  // 110 can be reached from the menu and from the status line, 129 from the menu only, so both
  // ways are tested. 128 is left out of the set and must stay enabled.
  app->DisableCommands(varkel::ui::CommandSet{110, 123, 129});
  EXPECT_FALSE(app->CommandEnabled(129));
  EXPECT_TRUE(app->CommandEnabled(128));
  // Keys of disabled entries, and choosing them in the menu, give nothing.
  Keys({varkel::ui::kbCtrlF4, varkel::ui::kbCtrlF3, varkel::ui::kbAltP});
  backend->PushKey(varkel::ui::PlainKeyCode('c'), 'c');
  // Two Escapes leave the box and the menu bar before the quit command comes in.
  Keys({varkel::ui::kbEsc, varkel::ui::kbEsc});
  Quit();
  app->Run();
  EXPECT_TRUE(app->commands.empty());
  // The status item is drawn in the disabled colour of the status line.
  Point at = backend->screen.Find("PlayZyX");
  // Entry 2 of the colour table is the disabled text and entry 1, checked at the end, the normal
  // one.
  EXPECT_EQ(AttrAt(at.x, at.y), varkel::ui::kAppColors[2]);

  // The range includes its upper end, since 129 is expected to work again below.
  app->EnableCommands(varkel::ui::CommandSet::Range(0, 129));
  Keys({varkel::ui::kbCtrlF4, varkel::ui::kbAltP});
  backend->PushKey(varkel::ui::PlainKeyCode('c'), 'c');
  Quit();
  app->Run();
  // Ctrl-F4 is bound in both the menu and the status line, but one key press may give only one
  // command.
  EXPECT_EQ(app->commands, (std::vector<std::uint16_t>{110, 129}));
  at = backend->screen.Find("PlayZyX");
  EXPECT_EQ(AttrAt(at.x, at.y), varkel::ui::kAppColors[1]);
}

TEST_F(UiTest, ButtonOfADisabledCommandCannotBePressed) {
  app->DisableCommand(13);
  varkel::ui::Dialog d(Rect(0, 0, 40, 10), "Buttons");
  d.Insert(new varkel::ui::Button(Rect(2, 2, 20, 4), "Speaker ~T~est", 13, varkel::ui::bfNormal));
  d.Insert(new varkel::ui::Button(Rect(2, 5, 20, 7), "~A~uto Clock", 12, varkel::ui::bfNormal));
  // If the disabled button took Alt-T, the dialog would already end with 13. It has to ignore the
  // key and leave Alt-A to end it with 12.
  Keys({varkel::ui::kbAltT, varkel::ui::kbAltA});
  EXPECT_EQ(Exec(&d), 12);
}

// ---------------------------------------------------------------- menus

class MenuTest : public UiTest {
 protected:
  void SetUp() override {
    // The menu bar needs the application and its bounds, which the base SetUp creates.
    UiTest::SetUp();
    using varkel::ui::MenuItem;
    // O and W each mark two entries of the second box on purpose: the tests rely on the first one
    // winning.
    app->SetMenuBar(std::make_unique<varkel::ui::MenuBar>(app->MenuBarBounds(), varkel::ui::Menu{
        MenuItem::Sub("  ~F~ile ↕  ", varkel::ui::Menu{
            MenuItem::Item("~S~etup", 100, varkel::ui::kbF9, 0, "F9"),
            MenuItem::Item("~D~OS shell", 109),
            MenuItem::Line(),
            MenuItem::Item("E~x~it   ", varkel::ui::cmQuit, varkel::ui::kbAltX),
        }),
        MenuItem::Sub("  ~P~lay ■◄  ", varkel::ui::Menu{
            MenuItem::Item("V~O~C ► SB", 103, varkel::ui::kbCtrlF1, 0, "Ctrl-F1"),
            MenuItem::Item("V~O~C ► SPK", 113, varkel::ui::kbCtrlF2, 0, "Crtl-F2"),
            MenuItem::Line(),
            MenuItem::Item("~W~AV ► SB", 111, varkel::ui::kbCtrlF7, 0, "Ctrl-F7"),
            MenuItem::Item("~W~AV ► SPK", 122, varkel::ui::kbCtrlF8, 0, "Ctrl-F8"),
        }),
    }));
  }
};

TEST_F(MenuTest, HotLettersPickTheFirstMatchingEntry) {
  struct Case { std::vector<std::uint16_t> keys; std::vector<std::uint16_t> expected; };
  // In the row with F10 and Right, the first Down opens the box on its first entry, the second
  // goes to the second, and the third steps over the line to 111. In the row with Alt-F, the first
  // Up wraps from the top to Exit and the second steps over the line to 109.
  const std::vector<Case> cases = {
      {{varkel::ui::kbAltP, 'o'}, {103}},                     // two entries with O: the first
      {{varkel::ui::kbAltP, 'W'}, {111}},
      {{varkel::ui::kbAltP, varkel::ui::kbAltO}, {103}},              // Alt-letter in a box works too
      {{varkel::ui::kbF10, varkel::ui::kbDown, 'd'}, {109}},
      {{varkel::ui::kbF10, varkel::ui::kbRight, varkel::ui::kbDown, varkel::ui::kbDown, varkel::ui::kbDown, varkel::ui::kbEnter}, {111}},  // separator skipped
      {{varkel::ui::kbAltF, varkel::ui::kbUp, varkel::ui::kbUp, varkel::ui::kbEnter}, {109}},                             // wraps, skips the line
      {{varkel::ui::kbAltF, varkel::ui::kbRight, varkel::ui::kbEnter}, {103}},                                    // next box opens
      {{varkel::ui::kbF9}, {100}},                            // an entry's key from anywhere
      {{varkel::ui::kbAltF, varkel::ui::kbEsc, varkel::ui::kbEsc, varkel::ui::kbF9}, {100}},
  };
  for (const auto& c : cases) {
    // All cases share one application, so each must start with an empty record and leave the menu
    // closed for the next.
    app->commands.clear();
    for (auto k : c.keys) {
      // Values below 0x100 in the table are characters and are sent with their key code; the
      // others are key codes already.
      if (k < 0x100) backend->PushKey(varkel::ui::PlainKeyCode(k), k);
      else backend->PushKey(k);
    }
    Quit();
    app->Run();
    EXPECT_EQ(app->commands, c.expected) << "case starting with key " << std::hex << c.keys.front();
  }
}

TEST_F(MenuTest, OpenBoxShowsEntriesWithKeyTextsAndSeparators) {
  std::string box;
  backend->PushKey(varkel::ui::kbAltP);
  backend->onEmpty = [&] {
    // Takes the picture once, while the box is open. The later calls find it filled and push
    // nothing more.
    if (box.empty()) {
      box = backend->screen.Text();
      backend->PushKey(varkel::ui::kbEsc);
      backend->PushKey(varkel::ui::kbEsc);
      Quit();
    }
  };
  app->Run();
  // The key text is shown just as the menu spells it, padded to the right edge of the box.
  EXPECT_NE(box.find("│  VOC ► SPK  Crtl-F2  │"), std::string::npos) << box;
  EXPECT_NE(box.find("├──"), std::string::npos);
  EXPECT_NE(Row(0).find("File ↕"), std::string::npos);
  EXPECT_FALSE(Shows("VOC ► SPK")) << "the box is gone after Escape";
}

TEST_F(MenuTest, MouseOpensAMenuAndChoosesAnEntry) {
  app->Repaint();
  Point play = backend->screen.Find("Play");
  backend->PushClick(play);
  backend->onEmpty = [&] {
    Point at = backend->screen.Find("WAV ► SPK");
    if (at.x >= 0 && app->commands.empty()) backend->PushClick(at);
    // Queued behind the click, so the chosen command is handled first. It is pushed even when the
    // entry was not found: a menu that did not open then fails the check below instead of hanging.
    Quit();
  };
  app->Run();
  EXPECT_EQ(app->commands, (std::vector<std::uint16_t>{122}));
}

// ---------------------------------------------------------------- radio buttons

TEST_F(UiTest, RadioButtonsFillColumnsTopToBottom) {
  varkel::ui::Dialog d(Rect(8, 1, 71, 20), "Varkel Setup");
  // Two rows for three items make a second column. An item's column is its index divided by the
  // height and its row the remainder.
  auto* format = new varkel::ui::RadioButtons(Rect(3, 8, 25, 10), {"2-Bit", "3-Bit", "CELP "});
  auto* saver = new varkel::ui::RadioButtons(Rect(3, 14, 25, 17), {"Off", " 1", " 2", " 4", " 8", "16"});
  d.Insert(format);
  d.Insert(saver);
  EXPECT_EQ(format->ItemPos(0), (Point{0, 0}));
  EXPECT_EQ(format->ItemPos(1), (Point{0, 1}));
  // A column is as wide as its longest label plus 6: 5 + 6 = 11 here, and 3 + 6 = 9 for the saver.
  EXPECT_EQ(format->ItemPos(2), (Point{11, 0}));
  EXPECT_EQ(saver->ItemPos(2), (Point{0, 2}));
  EXPECT_EQ(saver->ItemPos(3), (Point{9, 0}));
  // Item 4 in columns of three is column 1, row 1, the " 8" looked for one row below the top of
  // the cluster.
  saver->SetValue(4);
  app->GetDesktop()->Insert(&d);
  // One row for the menu bar, one for the dialog's own top and 8 for the control inside it.
  EXPECT_NE(Row(1 + 1 + 8).find(" (•) 2-Bit  ( ) CELP"), std::string::npos) << Row(10);
  EXPECT_NE(Row(1 + 1 + 14 + 1).find(" ( )  1   (•)  8"), std::string::npos) << Row(17);
  EXPECT_NE(Row(1 + 1 + 14 + 2).find(" ( )  2   ( ) 16"), std::string::npos) << Row(18);
  // The dialog lives on the stack, so it must leave the desktop before it goes out of scope.
  app->GetDesktop()->Remove(&d);
}

TEST_F(UiTest, RadioButtonsMoveWithArrowsHotLettersAndClicks) {
  varkel::ui::Dialog d(Rect(0, 0, 40, 12), "Radios");
  auto* port = new varkel::ui::RadioButtons(Rect(3, 2, 14, 7), {"~1~", "~2~", "~3~", "~4~", "~N~ONE"});
  // This cluster has the hot key 3 as well. A plain 3 is expected to move the first one, because
  // that has the focus.
  auto* irq = new varkel::ui::RadioButtons(Rect(14, 2, 25, 7), {"IRQ ~3~", "IRQ 4", "IRQ 5", "IRQ 7", "NONE "});
  d.Insert(port);
  d.Insert(irq);
  struct Step { std::uint16_t key; char32_t ch; int port; };
  const std::vector<Step> steps = {
      {varkel::ui::kbDown, 0, 1}, {varkel::ui::kbDown, 0, 2}, {varkel::ui::kbUp, 0, 1}, {varkel::ui::kbUp, 0, 0},
      {varkel::ui::kbUp, 0, 4},  // wraps to the last
      {varkel::ui::kbDown, 0, 0}, {varkel::ui::PlainKeyCode('3'), '3', 2}, {varkel::ui::kbAltN, 0, 4},
  };
  std::size_t i = 0;
  std::vector<int> values;
  backend->onEmpty = [&] {
    // Called before the next key is sent, so values[k] is what step k led to. The first call comes
    // before any key and records nothing.
    if (i > 0) values.push_back(port->Value());
    if (i < steps.size()) backend->PushKey(steps[i].key, steps[i].ch);
    else if (i == steps.size()) backend->PushClick(irq->MakeGlobal(irq->ItemPos(3) + Point{6, 0}));
    else backend->PushKey(varkel::ui::kbEsc);
    ++i;
  };
  Exec(&d);
  ASSERT_GE(values.size(), steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(values[k], steps[k].port) << "step " << k;
  // The click lands six cells into the item, on its text and not on the mark, and must both choose
  // it and move the focus here.
  EXPECT_EQ(irq->Value(), 3);
  EXPECT_EQ(d.Current(), irq);
}

// ---------------------------------------------------------------- scroll bars

TEST_F(UiTest, ScrollBarKeepsItsLimits) {
  varkel::ui::ScrollBar bar(Rect(31, 9, 51, 10));
  // The value 2 lies below the minimum of 4 and is raised to it.
  bar.SetParams(2, 4, 50, 1, 1);
  EXPECT_EQ(bar.Value(), 4);
  bar.SetValue(99);
  EXPECT_EQ(bar.Value(), 50);
  // A new range also pulls in the value already held: 50 becomes 7.
  bar.SetRange(0, 7);
  EXPECT_EQ(bar.Value(), 7);
  bar.SetParams(5, 10, 3, 1, 1);  // max below min collapses to min
  EXPECT_EQ(bar.Min(), 10);
  EXPECT_EQ(bar.Max(), 10);
  EXPECT_EQ(bar.Value(), 10);
}

TEST_F(UiTest, VolumeBarThumbSitsUnderItsScale) {
  // The scale "0....½....1....1½" starts at the bar's first track cell.
  varkel::ui::ScrollBar bar(Rect(13, 16, 31, 17));
  // The bar is 18 cells wide. The two arrows leave a track of 16, one cell for each value from 0
  // to 15, so the thumb position equals the value. Another width or range would break this match.
  bar.SetParams(10, 0, 15, 1, 1);
  for (int v : {0, 5, 10, 15}) {
    bar.SetValue(v);
    EXPECT_EQ(bar.ThumbPos(), v);
  }
}

TEST_F(UiTest, ScrollBarKeysAndClicksAreConsumedByTheBar) {
  varkel::ui::Dialog d(Rect(0, 0, 40, 10), "Bars");
  auto* bar = new varkel::ui::ScrollBar(Rect(3, 3, 21, 4));
  bar->SetParams(10, 0, 15, 5, 1);
  // Set by the test so that the bar can have the focus and see the keys. The held-arrow test uses
  // only the mouse and does without them.
  bar->options |= varkel::ui::ofSelectable | varkel::ui::ofPostProcess;
  d.Insert(bar);
  struct Step { std::uint16_t key; int value; };
  // Ctrl-Left moves by the page step of 5, from 15 to 10, and the plain arrows by 1. Right at 15
  // and Left at 0 must stay where they are.
  const std::vector<Step> steps = {{varkel::ui::kbRight, 11}, {varkel::ui::kbRight, 12}, {varkel::ui::kbEnd, 15}, {varkel::ui::kbRight, 15},
                                   {varkel::ui::kbCtrlLeft, 10}, {varkel::ui::kbHome, 0}, {varkel::ui::kbLeft, 0}};
  std::size_t i = 0;
  std::vector<int> values;
  std::vector<void*> consumers;
  struct Watch : varkel::ui::Dialog {
    using varkel::ui::Dialog::Dialog;
  };
  backend->onEmpty = [&] {
    if (i > 0) values.push_back(bar->Value());
    if (i < steps.size()) backend->PushKey(steps[i].key);
    else if (i == steps.size()) backend->PushClick(bar->MakeGlobal({17, 0}));  // right arrow
    else if (i == steps.size() + 1) backend->PushClick(bar->MakeGlobal({12, 0}));  // track right of the thumb
    else backend->PushKey(varkel::ui::kbEsc);
    ++i;
  };
  Exec(&d);
  ASSERT_GE(values.size(), steps.size() + 2);
  for (std::size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(values[k], steps[k].value) << "step " << k;
  // The keys left the bar at 0, so the arrow click gives 1 and the click on the track adds a page:
  // 1 + 5 = 6.
  EXPECT_EQ(values[steps.size()], 1);
  EXPECT_EQ(values[steps.size() + 1], 6);

  // Handed straight to the bar, outside any loop, so that the event can be looked at afterwards.
  Event e = Event::Key(varkel::ui::kbRight);
  bar->HandleEvent(e);
  EXPECT_EQ(e.what, varkel::ui::evNothing);
  EXPECT_EQ(e.message.info, bar);
}

TEST_F(UiTest, HeldArrowRepeatsButAHeldButtonElsewhereDoesNotStopIdle) {
  varkel::ui::Dialog d(Rect(0, 0, 40, 10), "Bars");
  auto* bar = new varkel::ui::ScrollBar(Rect(3, 3, 21, 4));
  bar->SetParams(0, 0, 15, 5, 1);
  d.Insert(bar);
  d.Insert(new varkel::ui::Button(Rect(25, 3, 35, 5), "O~K~", varkel::ui::cmOK, varkel::ui::bfDefault));
  // Inserted only to learn where the arrow is on the screen. It is taken out again because
  // ExecView puts the dialog on the desktop itself.
  app->GetDesktop()->Insert(&d);
  Point arrow = bar->MakeGlobal({17, 0});
  app->GetDesktop()->Remove(&d);
  backend->Push(Event::Mouse(varkel::ui::evMouseDown, arrow));
  int polls = 0;
  backend->onEmpty = [&] {
    // The button is held for three empty polls, each giving one repeat, and let go at the fourth.
    // With the press itself that makes 4.
    if (++polls == 4) backend->Push(Event::Mouse(varkel::ui::evMouseUp, arrow, 0));
  };
  int idlesBefore = 0;
  app->onIdle = [&] {
    // Once the bar let go: a press on the frame, never released.
    if (bar->Value() > 0 && idlesBefore == 0) {
      // Also serves as the flag that the second press was sent. It cannot stay 0, because Idle
      // raises the count before it calls this hook.
      idlesBefore = app->idles;
      backend->Push(Event::Mouse(varkel::ui::evMouseDown, d.MakeGlobal({10, 8})));
    }
    // Enter is sent only after more than three idle calls with the button still down. If the press
    // on the frame waited for its release, idle would stop and the dialog would never end.
    if (idlesBefore && app->idles > idlesBefore + 3) backend->PushKey(varkel::ui::kbEnter);
  };
  EXPECT_EQ(Exec(&d), varkel::ui::cmOK);
  EXPECT_EQ(bar->Value(), 4) << "the press and three repeats";
}

// ---------------------------------------------------------------- input lines

class InputTest : public UiTest {
 protected:
  // Types into a fresh, focused input line of width 12, max 20.
  std::string Edit(const std::string& start, std::vector<Event> keys, int maxLen = 20) {
    varkel::ui::Dialog d(Rect(0, 0, 40, 8), "Edit");
    auto* line = new varkel::ui::InputLine(Rect(2, 2, 14, 3), maxLen);
    d.Insert(line);
    line->SetData(start);
    // The keys wait in the queue until Exec starts the loop, when the line already has the focus
    // and its text is selected.
    for (auto& k : keys) backend->Push(k);
    backend->onEmpty = [&] {
      // The dialog's top, plus one row for the menu bar and two for the line's place in the
      // dialog. It has to be read now, before Escape takes the dialog off the screen.
      lastRow = Row(d.Origin().y + 1 + 2);
      backend->PushKey(varkel::ui::kbEsc);
      // Must be the last statement, as it destroys the lambda that is running.
      backend->onEmpty = nullptr;
    };
    Exec(&d);
    // Escape ends the dialog but does not undo the line, so the edited text can still be read.
    last = line->Data();
    return last;
  }
  static Event K(std::uint16_t code) { return Event::Key(code); }
  static Event C(char32_t c) { return Event::Key(varkel::ui::PlainKeyCode(c), c); }
  std::string last, lastRow;
};

TEST_F(InputTest, Editing) {
  struct Case { std::string start; std::vector<Event> keys; std::string expected; };
  // In the row with Left and Back, Left drops the selection and steps from the end to before the
  // C, so Back removes the O and "*.VC" is left.
  const std::vector<Case> cases = {
      {"*.VOC", {C('a'), C('b')}, "ab"},                                      // focus selects all: typing replaces
      {"*.VOC", {K(varkel::ui::kbEnd), C('x')}, "*.VOCx"},
      {"*.VOC", {K(varkel::ui::kbHome), K(varkel::ui::kbDel)}, ".VOC"},
      {"*.VOC", {K(varkel::ui::kbLeft), K(varkel::ui::kbBack)}, "*.VC"},
      {"*.VOC", {K(varkel::ui::kbBack)}, ""},                                         // deletes the selection
      {"abc", {K(varkel::ui::kbHome), K(varkel::ui::kbIns), C('X'), C('Y')}, "XYc"},          // overwrite
      {"abc", {K(varkel::ui::kbEnd), Event::Key(0x1519, 25, varkel::ui::kbCtrlShift)}, ""},   // Ctrl-Y
      {"", {C(U'ä'), C(U'½')}, "ä½"},
  };
  for (const auto& c : cases) EXPECT_EQ(Edit(c.start, c.keys), c.expected) << c.start;
}

TEST_F(InputTest, StopsAtMaxLengthAndScrollsSideways) {
  std::vector<Event> keys;
  for (char c : std::string("abcdefghijklmnopqrstuvwxyz")) keys.push_back(C(c));
  // Of the 26 letters the first 20 are kept; those typed at the limit are dropped and replace
  // nothing.
  EXPECT_EQ(Edit("", keys, 20), "abcdefghijklmnopqrst");
  EXPECT_NE(lastRow.find("◄"), std::string::npos) << lastRow;
  EXPECT_NE(lastRow.find("◄lmnopqrst "), std::string::npos) << lastRow;  // the cursor cell stays free
}

TEST_F(UiTest, HistoryKeepsConfirmedTextsMostRecentFirst) {
  // The lists belong to the whole process and are found by number, so entries from an earlier test
  // would spoil the counts.
  varkel::ui::HistoryClear();
  varkel::ui::HistoryAdd(100, "*.VOC");
  varkel::ui::HistoryAdd(100, "*.ZVD");
  varkel::ui::HistoryAdd(100, "*.VOC");
  varkel::ui::HistoryAdd(100, "");
  // Four calls leave two entries: adding a known text moves it to the front, and an empty one is
  // not stored.
  ASSERT_EQ(varkel::ui::HistoryCount(100), 2);
  EXPECT_EQ(varkel::ui::HistoryStr(100, 0), "*.VOC");
  EXPECT_EQ(varkel::ui::HistoryStr(100, 1), "*.ZVD");
  // An index past the end gives an empty string, and an unknown list number counts 0 entries.
  EXPECT_EQ(varkel::ui::HistoryStr(100, 2), "");
  EXPECT_EQ(varkel::ui::HistoryCount(7), 0);

  for (int round = 0; round < 2; ++round) {
    varkel::ui::Dialog d(Rect(0, 0, 40, 8), "History");
    auto* line = new varkel::ui::InputLine(Rect(2, 2, 20, 3), 40);
    d.Insert(line);
    d.Insert(new varkel::ui::History(Rect(20, 2, 23, 3), line, 100));
    backend->PushText(round == 0 ? "first.voc" : "cancelled.voc");
    // Round 0 confirms through the default button, round 1 cancels. Only the confirmed text may
    // reach the list.
    backend->PushKey(round == 0 ? varkel::ui::kbEnter : varkel::ui::kbEsc);
    // Inserted after the keys were queued but before Exec handles them, so Enter finds its default
    // button.
    d.Insert(new varkel::ui::Button(Rect(25, 4, 35, 6), "O~K~", varkel::ui::cmOK, varkel::ui::bfDefault));
    Exec(&d);
  }
  EXPECT_EQ(varkel::ui::HistoryStr(100, 0), "first.voc");
  EXPECT_EQ(varkel::ui::HistoryCount(100), 3);

  // Down on the line opens the list; the second entry is chosen.
  varkel::ui::Dialog d(Rect(0, 0, 40, 12), "History");
  auto* line = new varkel::ui::InputLine(Rect(2, 2, 20, 3), 40);
  d.Insert(line);
  d.Insert(new varkel::ui::History(Rect(20, 2, 23, 3), line, 100));
  // The list is now first.voc, *.VOC, *.ZVD. The first Down opens it on the newest entry, the
  // second goes to *.VOC, Enter takes it, and Escape ends the dialog.
  Keys({varkel::ui::kbDown, varkel::ui::kbDown, varkel::ui::kbEnter, varkel::ui::kbEsc});
  Exec(&d);
  EXPECT_EQ(line->Data(), "*.VOC");
}

// ---------------------------------------------------------------- static text, message boxes

TEST(TextTest, BreaksAtCarriageReturnsAndCentresMarkedLines) {
  // A leading \x03 marks a centred line and is not part of its text. The literal is split because
  // the hex escape would take in the letters a and b.
  auto lines = varkel::ui::BreakText("\x03" "ab\r\rcd ef gh\r", 5);
  // Two returns in a row keep an empty line between them, but the one at the end adds none.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, U"ab");
  EXPECT_TRUE(lines[0].centred);
  EXPECT_EQ(lines[1].text, U"");
  EXPECT_EQ(lines[2].text, U"cd ef");
  EXPECT_FALSE(lines[2].centred);
  EXPECT_EQ(lines[3].text, U"gh");
}

// Leading blanks stay if the first word still fits behind them, as in "  ab" at width 4. They are
// dropped if the word fits only without them, as with ten letters at width 10. A longer word is
// cut into full lines, 11 letters at width 5 giving 5, 5 and 1.
TEST(TextTest, WrapsAtBlanksAndCutsOnlyAWordLongerThanTheLine) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::u32string> lines;
  } cases[] = {
      {" /nonexistent/ttyUSB7: no such device ", 35, {U" /nonexistent/ttyUSB7: no such", U"device "}},
      // The indentation does not push a word that fits a line into two.
      {" /tmp/varkel-test-abcdefghi/no-com1: no such device ", 35,
       {U"/tmp/varkel-test-abcdefghi/no-com1:", U"no such device "}},
      {" abcdefghij", 10, {U"abcdefghij"}},
      {"  ab cd", 4, {U"  ab", U"cd"}},
      {"abcdefghijk lm", 5, {U"abcde", U"fghij", U"k lm"}},
      {" abcdefghijk", 5, {U"abcde", U"fghij", U"k"}},
  };
  for (const Case& c : cases) {
    std::vector<std::u32string> got;
    for (const auto& l : varkel::ui::BreakText(c.text, c.width)) got.push_back(l.text);
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

TEST(TextTest, CodePage437AndFallbacks) {
  EXPECT_EQ(varkel::ui::Cp437(0xAF), U'»');
  EXPECT_EQ(varkel::ui::Cp437(0xAB), U'½');
  EXPECT_EQ(varkel::ui::Cp437(0xFE), U'■');
  EXPECT_EQ(varkel::ui::Cp437(0xC4), U'─');
  EXPECT_EQ(varkel::ui::Cp437(0x10), U'►');
  // The return and \x03 pass through unchanged, because BreakText needs them as line end and
  // centring mark.
  EXPECT_EQ(varkel::ui::Cp437ToUtf8("\xDC/\xDD\r\x03"), "▄/▌\r\x03");
  EXPECT_EQ(varkel::ui::AsciiFallback(U'─'), '-');
  EXPECT_EQ(varkel::ui::AsciiFallback(U'►'), '>');
  // A byte that is not valid UTF-8 becomes one replacement character and the text after it
  // survives. A sequence cut short gives one for each of its bytes.
  EXPECT_EQ(varkel::ui::Utf8ToU32("a\xFF" "b"), U"a\uFFFDb");
  EXPECT_EQ(varkel::ui::Utf8ToU32("\xE2\x96"), U"\uFFFD\uFFFD");  // cut short
  EXPECT_EQ(varkel::ui::HotLetter("E~x~it"), U'X');
  EXPECT_EQ(varkel::ui::TildeWidth("~F~ile"), 4);
}

// Characters are counted and cut whole, whatever their length in bytes.
TEST(TextTest, CutAtCharactersNeverInsideOne) {
  const struct {
    std::string_view text;
    std::size_t max;
    std::string_view cut;
  } cases[] = {
      {"Grüße.zvd", 4, "Grüß"}, {"Grüße.zvd", 3, "Grü"}, {"äöü", 0, ""},
      {"abc", 10, "abc"},      {"日本語", 2, "日本"},  {"", 5, ""},
  };
  for (const auto& c : cases) {
    // "Grüß" is 4 characters but 6 bytes, so a cut counted in bytes would come out shorter or
    // split a letter.
    EXPECT_EQ(varkel::ui::CutText(c.text, c.max), c.cut) << c.text << " " << c.max;
    EXPECT_EQ(varkel::ui::TextWidth(varkel::ui::CutText(c.text, c.max)),
              static_cast<int>(std::min(c.max, static_cast<std::size_t>(varkel::ui::TextWidth(c.text)))));
  }
}

TEST(KeyTest, OldKeyCodes) {
  EXPECT_EQ(varkel::ui::AltCode('x'), varkel::ui::kbAltX);
  EXPECT_EQ(varkel::ui::AltCode('X'), 0x2D00);
  EXPECT_EQ(varkel::ui::AltChar(0x2D00), 'X');
  EXPECT_EQ(varkel::ui::AltChar(varkel::ui::kbF1), 0);
  EXPECT_EQ(varkel::ui::AltCode('1'), varkel::ui::kbAlt1);
  // The high byte is the scan code and the low byte the character: 0x1E and 0x61 for a. Alt keys
  // have a zero low byte, as in 0x2D00 for Alt-X.
  EXPECT_EQ(varkel::ui::PlainKeyCode('a'), 0x1E61);
  EXPECT_EQ(varkel::ui::PlainKeyCode(' '), varkel::ui::kbSpace);
  EXPECT_EQ(varkel::ui::PlainKeyCode('\r'), varkel::ui::kbEnter);
  EXPECT_EQ(varkel::ui::PlainKeyCode(27), varkel::ui::kbEsc);
}

TEST_F(UiTest, MessageBoxLayout) {
  struct Case { std::uint16_t options; const char* title; std::vector<std::string> buttons; };
  const std::vector<Case> cases = {
      {varkel::ui::mfError | varkel::ui::mfOKButton, "Error", {"OK"}},
      {varkel::ui::mfWarning | varkel::ui::mfOKButton, "Warning", {"OK"}},
      {varkel::ui::mfInformation | varkel::ui::mfOKCancel, "Information", {"OK", "Cancel"}},
      {varkel::ui::mfConfirmation | varkel::ui::mfYesButton | varkel::ui::mfNoButton, "Confirm", {"Yes", "No"}},
  };
  for (const auto& c : cases) {
    // MakeMessageBox only builds the dialog and leaves it to the caller, who has to delete it.
    std::unique_ptr<varkel::ui::Dialog> d(varkel::ui::MakeMessageBox(Rect(20, 7, 60, 16), "  Line one\r\x03mid", c.options));
    EXPECT_EQ(d->title, c.title);
    std::vector<varkel::ui::Button*> buttons;
    varkel::ui::StaticText* text = nullptr;
    for (auto* v : d->Children()) {
      if (auto* b = dynamic_cast<varkel::ui::Button*>(v)) buttons.push_back(b);
      else if (auto* t = dynamic_cast<varkel::ui::StaticText*>(v)) text = t;
    }
    ASSERT_EQ(buttons.size(), c.buttons.size());
    ASSERT_NE(text, nullptr);
    // The box is 40 by 9, so the text leaves two columns free on the right and three rows below,
    // where the buttons stand.
    EXPECT_EQ(text->Bounds(), Rect(3, 2, 38, 6));
    // Buttons are 10 wide with a gap of 2. Two of them take 22 and start at (40 - 22) / 2 = 9; one
    // takes 10 and starts at 15.
    int width = static_cast<int>(buttons.size()) * 12 - 2;
    EXPECT_EQ(buttons[0]->Bounds().a.x, (40 - width) / 2);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->Bounds().a.y, 6);
      EXPECT_EQ(buttons[i]->Bounds().Height(), 2);
      EXPECT_EQ(varkel::ui::TildeWidth(buttons[i]->title), static_cast<int>(c.buttons[i].size()));
      // Only the first button is the default one, and it also has the focus, so Enter gives the
      // first answer in both ways.
      EXPECT_EQ((buttons[i]->flags & varkel::ui::bfDefault) != 0, i == 0);
    }
    EXPECT_EQ(d->Current(), buttons[0]);
  }
}

TEST_F(UiTest, MessageBoxIsCentredAndEndsWithItsButtons) {
  struct Case { std::uint16_t key; int expected; };
  // Escape gives cmCancel although the box has no such button, so callers must expect a third
  // answer. Tab moves to No, which the Enter added below then presses.
  for (const Case& c : {Case{varkel::ui::kbEnter, varkel::ui::cmYes}, Case{varkel::ui::kbAltN, varkel::ui::cmNo}, Case{varkel::ui::kbEsc, varkel::ui::cmCancel},
                        Case{varkel::ui::kbTab, varkel::ui::cmNo}}) {
    backend->PushKey(c.key);
    if (c.key == varkel::ui::kbTab) backend->PushKey(varkel::ui::kbEnter);
    std::string shown;
    backend->onEmpty = [&] { shown = backend->screen.Text(); backend->onEmpty = nullptr; };
    int r = varkel::ui::MessageBoxRect(Rect(20, 7, 50, 16), "  ZyXEL Modem not found\r  or not initialised.\r  Retry initialisation ? ",
                               varkel::ui::mfConfirmation | varkel::ui::mfYesButton | varkel::ui::mfNoButton);
    EXPECT_EQ(r, c.expected);
  }
  // The plain box: 40 x 9 in the middle of the desktop (rows 1-23).
  backend->onEmpty = [&] {
    Point at = backend->screen.Find("Not enough memory for");
    // Column: (80 - 40) / 2 = 20, plus 3 for the text's place and 6 leading blanks. Row: 1 for the
    // menu bar, (23 - 9) / 2 = 7, plus 2 for the text's place.
    EXPECT_EQ(at, (Point{20 + 3 + 6, 1 + 7 + 2}));
    EXPECT_NE(Row(8).find("═ Error ═"), std::string::npos) << Row(8);
    backend->PushKey(varkel::ui::kbEnter);
    backend->onEmpty = nullptr;
  };
  EXPECT_EQ(varkel::ui::MessageBox("      Not enough memory for  \r      this action available. \r", varkel::ui::mfError | varkel::ui::mfOKButton),
            varkel::ui::cmOK);
}

// ---------------------------------------------------------------- windows

TEST_F(UiTest, AltF3ClosesTheActiveWindowAndTheCloseIconToo) {
  bool destroyed[2] = {false, false};
  struct Tracked : varkel::ui::Window {
    Tracked(const Rect& r, bool* flag) : varkel::ui::Window(r, "Doc", varkel::ui::wnNoNumber), flag_(flag) {}
    // Closing a window has to delete it, not just hide it; the destructor is what the test
    // watches.
    ~Tracked() override { *flag_ = true; }
    bool* flag_;
  };
  app->GetDesktop()->Insert(new Tracked(Rect(1, 1, 40, 12), &destroyed[0]));
  app->GetDesktop()->Insert(new Tracked(Rect(5, 5, 50, 15), &destroyed[1]));
  Keys({varkel::ui::kbAltF3});
  backend->onEmpty = [&] {
    // The window inserted last is the active one, so it goes first and the other must still be
    // there.
    EXPECT_TRUE(destroyed[1]);
    EXPECT_FALSE(destroyed[0]);
    backend->PushClick(Point{1 + 3, 1 + 1});  // [■] of the window left, in screen coordinates
    Quit();
    backend->onEmpty = nullptr;
  };
  app->Run();
  EXPECT_TRUE(destroyed[0]);
  // Alt-F3 with no window does nothing.
  Keys({varkel::ui::kbAltF3});
  Quit();
  app->Run();
}

TEST_F(UiTest, ViewsKnowWhenTheyAreOnTheScreen) {
  struct Watch : varkel::ui::View {
    using varkel::ui::View::View;
    void SetState(std::uint16_t mask, bool enable) override {
      // The base class applies the change first. Only changes that concern sfExposed are noted.
      varkel::ui::View::SetState(mask, enable);
      if (mask & varkel::ui::sfExposed) changes.push_back(enable);
    }
    std::vector<bool> changes;
  };
  auto* w = new varkel::ui::Window(Rect(1, 1, 30, 10), "Doc");
  auto* v = new Watch(w->Interior());
  w->Insert(v);
  // Being inside a window is not enough: the view counts as exposed only once the window itself is
  // on the desktop.
  EXPECT_FALSE(v->GetState(varkel::ui::sfExposed));
  app->GetDesktop()->Insert(w);
  EXPECT_TRUE(v->GetState(varkel::ui::sfExposed));
  app->GetDesktop()->Remove(w);
  EXPECT_FALSE(v->GetState(varkel::ui::sfExposed));
  // One change each way; a repeated notice would show as an extra entry.
  EXPECT_EQ(v->changes, (std::vector<bool>{true, false}));
  // Remove takes the window off the desktop without deleting it, so the test has to.
  delete w;
}

TEST_F(UiTest, WindowFrameShowsTitleNumberAndIcons) {
  auto* w = new varkel::ui::Window(Rect(2, 2, 30, 10), "Varkel.DOC", 3);
  app->GetDesktop()->Insert(w);
  // The window's top is row 2 of the desktop, which starts below the menu bar.
  EXPECT_NE(Row(3).find("╔═[■]═"), std::string::npos) << Row(3);
  EXPECT_NE(Row(3).find(" Varkel.DOC "), std::string::npos);
  EXPECT_NE(Row(3).find("3═[↑]═╗"), std::string::npos) << Row(3);
  // The shadow darkens what lies below, two columns wide.
  EXPECT_EQ(AttrAt(30, 4), 0x08);
  EXPECT_EQ(AttrAt(31, 4), 0x08);
  EXPECT_NE(AttrAt(32, 4), 0x08);
  // A second window takes the focus; its frame is double, the first one's single.
  app->GetDesktop()->Insert(new varkel::ui::Window(Rect(20, 5, 60, 15), "Other", 4));
  EXPECT_NE(Row(3).find("┌"), std::string::npos);
  // The digit is the window number given as the last argument above, not its place in the order of
  // windows.
  backend->PushKey(varkel::ui::AltCode('3'));  // Alt-3 brings window 3 back
  Keys({});
  Quit();
  app->Run();
  EXPECT_EQ(app->GetDesktop()->Current(), w);
}

TEST_F(UiTest, DraggingTheTitleMovesTheWindow) {
  auto* w = new varkel::ui::Window(Rect(2, 2, 30, 10), "Move me");
  app->GetDesktop()->Insert(w);
  // Screen row 3 is the window's top line. The pointer moves by 5 and 3, and all corners must move
  // by as much: (2, 2, 30, 10) becomes (7, 5, 35, 13).
  backend->Push(Event::Mouse(varkel::ui::evMouseDown, {10, 3}));
  backend->Push(Event::Mouse(varkel::ui::evMouseMove, {15, 6}));
  backend->Push(Event::Mouse(varkel::ui::evMouseUp, {15, 6}, 0));
  Quit();
  app->Run();
  EXPECT_EQ(w->Bounds(), Rect(7, 5, 35, 13));
}

// ---------------------------------------------------------------- scroller, console

TEST_F(UiTest, ScrollerFollowsItsBarWithinItsLimits) {
  auto* w = new varkel::ui::Window(Rect(1, 1, 77, 19), "Varkel.DOC");
  auto* bar = w->StandardScrollBar(true, true);
  struct Lines : varkel::ui::Scroller {
    using varkel::ui::Scroller::Scroller;
    void Draw(varkel::ui::Canvas& c) override {
      for (int y = 0; y < Size().y; ++y) {
        // Each row is cleared in full first, so nothing of a longer line or of one past the end
        // stays visible after scrolling.
        c.Fill(Rect(0, y, Size().x, y + 1), U' ', GetColor(1));
        if (delta.y + y < limit.y) c.Text(0, y, "line " + std::to_string(delta.y + y + 1), GetColor(1));
      }
    }
  };
  auto* view = new Lines(w->Interior(), nullptr, bar);
  w->Insert(view);
  view->SetLimit(10, 100);
  app->GetDesktop()->Insert(w);
  // The window is 18 rows high and its frame takes two, so 16 lines show and the last position is
  // 84.
  EXPECT_EQ(bar->Max(), 100 - 16);
  struct Step { std::uint16_t key; int delta; };
  // A page is one line less than the view, 15, so that a line stays in sight: 1 + 15 = 16 and 84 -
  // 15 = 69. Moves past either end stop at 0 or 84.
  const std::vector<Step> steps = {{varkel::ui::kbDown, 1}, {varkel::ui::kbPgDn, 16}, {varkel::ui::kbCtrlPgDn, 84}, {varkel::ui::kbDown, 84},
                                   {varkel::ui::kbPgUp, 69}, {varkel::ui::kbCtrlPgUp, 0}, {varkel::ui::kbUp, 0}};
  std::size_t i = 0;
  std::vector<int> deltas;
  backend->onEmpty = [&] {
    if (i > 0) deltas.push_back(view->delta.y);
    if (i < steps.size()) backend->PushKey(steps[i].key);
    else Quit();
    ++i;
  };
  app->Run();
  ASSERT_EQ(deltas.size(), steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(deltas[k], steps[k].delta) << k;
  EXPECT_NE(Row(3).find("line 1 "), std::string::npos) << Row(3);
  view->SetLimit(10, 0);  // an empty document
  // With no lines the sum would be -16; the bar has to stop at 0.
  EXPECT_EQ(bar->Max(), 0);
}

TEST_F(UiTest, TextConsoleWritesLikeATerminal) {
  varkel::ui::Dialog d(Rect(20, 4, 60, 16), " Play ZVD on ZyXEL ");
  auto* con = new varkel::ui::TextConsole(d.Interior(), 0x70);
  d.Insert(con);
  app->GetDesktop()->Insert(&d);
  // The first line break leaves row 0 empty. The return at the end goes back to column 0 of the
  // same row, so the next Write replaces the progress text in place.
  con->Write("\r\n  Filename   : A.ZVD\r\n  Playing : 50%\r");
  EXPECT_EQ(con->Y(), 2);
  EXPECT_EQ(con->X(), 0);
  con->Write("  Playing : 100%");
  EXPECT_NE(Row(1 + 4 + 1 + 2).find("  Playing : 100%"), std::string::npos);
  for (int k = 0; k < 20; ++k) con->WriteLine("x" + std::to_string(k));
  // The inside of the dialog has 10 rows. After 20 lines the text has scrolled, the cursor stays
  // on the last row, 9, and the newest line is on row 8.
  EXPECT_EQ(con->Y(), 9);
  EXPECT_EQ(con->At(0, 8).ch, U'x');
  con->GotoXY(5, 99);
  // A row beyond the end is pulled back to the last one.
  EXPECT_EQ(con->Y(), 9);
  app->GetDesktop()->Remove(&d);
}

// ---------------------------------------------------------------- screen size, suspend

TEST_F(UiTest, ScreenFollowsResizes) {
  app->Repaint();
  backend->Resize({100, 40});
  Quit();
  app->Run();
  // The menu bar keeps row 0 and the status line the last row; the desktop gets all between them.
  EXPECT_EQ(app->GetDesktop()->Bounds(), Rect(0, 1, 100, 39));
  EXPECT_EQ(app->GetStatusLine()->Bounds(), Rect(0, 39, 100, 40));
  EXPECT_EQ(app->GetMenuBar()->Bounds(), Rect(0, 0, 100, 1));
  EXPECT_EQ(backend->screen.Size(), (Point{100, 40}));
  EXPECT_NE(Row(39).find("Alt-X Exit"), std::string::npos);
  auto* w = new varkel::ui::Window(Rect(70, 20, 95, 30), "Far");
  app->GetDesktop()->Insert(w);
  backend->Resize({60, 20});
  Quit();
  app->Run();
  EXPECT_EQ(app->GetStatusLine()->Bounds(), Rect(0, 19, 60, 20));
  // The window keeps its size of 25 by 10 and moves just far enough to fit the desktop of 60 by
  // 18: 60 - 25 = 35 and 18 - 10 = 8.
  EXPECT_EQ(w->Bounds(), Rect(35, 8, 60, 18)) << "the window came back into view";
}

TEST_F(UiTest, SuspendAndResumeRepaintEverything) {
  app->Repaint();
  int before = backend->flushes;
  app->Suspend();
  app->GetDesktop()->Insert(new varkel::ui::Window(Rect(1, 1, 20, 8), "Hidden"));
  EXPECT_EQ(backend->flushes, before) << "nothing is drawn while a child owns the terminal";
  app->Resume();
  EXPECT_EQ(backend->suspends, 1);
  EXPECT_EQ(backend->resumes, 1);
  // The window was inserted while drawing was stopped, so it can only appear if Resume paints the
  // whole screen.
  EXPECT_TRUE(Shows(" Hidden "));
}

// ---------------------------------------------------------------- file dialog

class FileDialogTest : public UiTest {
 protected:
  // Makes a small folder tree and works inside it, since the dialogs start in the current
  // directory. The names mix upper and lower case to test matching and sorting, and the hidden
  // file matches *.ZVD but must never be listed.
  void SetUp() override {
    UiTest::SetUp();
    saved_ = std::filesystem::current_path();
    root_ = std::filesystem::temp_directory_path() / ("varkel-ui-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_ / "Voice" / "old");
    std::ofstream(root_ / "a.zvd") << "x";
    std::ofstream(root_ / "B.ZVD") << "xy";
    std::ofstream(root_ / "c.voc") << "xyz";
    std::ofstream(root_ / ".hidden.zvd") << "x";
    std::ofstream(root_ / "Voice" / "MSG.ZVD") << "1234";
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    // The process has to leave the folder before it is removed.
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(root_);
  }
  std::vector<std::string> Names(const varkel::ui::FileDialog& d) {
    std::vector<std::string> n;
    // Directories get a slash here, so that the expected lists tell them from files.
    for (const auto& e : d.fileList->Entries()) n.push_back(e.directory ? e.name + "/" : e.name);
    return n;
  }
  std::filesystem::path saved_, root_;
};

TEST_F(FileDialogTest, ListsMatchingFilesThenDirectories) {
  varkel::ui::FileDialog d("*.ZVD", "ZVD-File", "~N~ame", varkel::ui::fdOKButton, 100);
  // Sorting and matching ignore case: a.zvd comes before B.ZVD, and both match. The parent comes
  // first among the directories.
  EXPECT_EQ(Names(d), (std::vector<std::string>{"a.zvd", "B.ZVD", "../", "Voice/"}));
  EXPECT_EQ(d.Directory(), root_.string() + "/");
  EXPECT_EQ(d.fileNameLine->Data(), "*.ZVD");
}

TEST_F(FileDialogTest, MovesBetweenDirectoriesAndFiltersByWildcard) {
  varkel::ui::FileDialog d("*.ZVD", "ZVD-File", "~N~ame", varkel::ui::fdOKButton, 100);
  std::vector<std::vector<std::string>> lists;
  int step = 0;
  backend->onEmpty = [&] {
    // Taken before each step, so lists[k] shows what the steps before k led to. The third step
    // ends the dialog, which leaves exactly three lists.
    lists.push_back(Names(d));
    switch (step++) {
      case 0: backend->PushText("voice"); backend->PushKey(varkel::ui::kbEnter); break;      // a directory, any case
      case 1: backend->PushText("../*.voc"); backend->PushKey(varkel::ui::kbEnter); break;   // a wildcard elsewhere
      case 2: backend->PushText("c"); backend->PushKey(varkel::ui::kbEnter); break;          // takes the wildcard's extension
      default: backend->PushKey(varkel::ui::kbEsc);
    }
  };
  EXPECT_EQ(Exec(&d), varkel::ui::cmFileOpen);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[1], (std::vector<std::string>{"MSG.ZVD", "../", "old/"}));
  EXPECT_EQ(lists[2], (std::vector<std::string>{"c.voc", "../", "Voice/"}));
  EXPECT_EQ(d.FileName(), (root_ / "c.voc").string());
  // The dialog moves through folders on its own and must not change the current directory of the
  // process.
  EXPECT_EQ(std::filesystem::current_path(), root_);
}

TEST_F(FileDialogTest, ListEnterOpensDirectoriesAndChoosesFiles) {
  varkel::ui::FileDialog d("*.ZVD", "ZVD-File", "~N~ame", varkel::ui::fdOKButton, 100);
  // Tab to the list, down to "Voice/", Enter; then Enter on MSG.ZVD.
  backend->PushKey(varkel::ui::kbTab);
  // Three Downs pass B.ZVD and "../" to reach "Voice/". The first Enter opens it and puts the
  // focus on its first entry, so the second one chooses MSG.ZVD.
  Keys({varkel::ui::kbDown, varkel::ui::kbDown, varkel::ui::kbDown, varkel::ui::kbEnter, varkel::ui::kbEnter});
  EXPECT_EQ(Exec(&d), varkel::ui::cmFileOpen);
  EXPECT_EQ(d.FileName(), (root_ / "Voice" / "MSG.ZVD").string());
}

TEST_F(FileDialogTest, ReportsUnusablePathsAndStaysOpen) {
  struct Case { const char* input; const char* message; };
  for (const Case& c : {Case{"nowhere/x.zvd", "Invalid drive or directory."},
                        Case{"nowhere/*.zvd", "Invalid drive or directory."},
                        Case{"bad|name", "Invalid file name."}}) {
    varkel::ui::FileDialog d("*.ZVD", "ZVD-File", "~N~ame", varkel::ui::fdOKButton, 100);
    backend->PushText(c.input);
    backend->PushKey(varkel::ui::kbEnter);
    bool sawMessage = false;
    backend->onEmpty = [&] {
      if (!sawMessage && Shows(c.message)) {
        sawMessage = true;
        backend->PushKey(varkel::ui::kbEnter);  // OK in the error box
      } else {
        // Reached once the error box is closed and the dialog is still there, or when no message
        // came at all. Either way the loop ends, and sawMessage tells which it was.
        backend->PushKey(varkel::ui::kbEsc);
      }
    };
    EXPECT_EQ(Exec(&d), varkel::ui::cmCancel) << c.input;
    EXPECT_TRUE(sawMessage) << c.input;
  }
}

TEST_F(FileDialogTest, DoubleClickOnAFileEndsTheDialog) {
  varkel::ui::FileDialog d("*.ZVD", "ZVD-File", "~N~ame", varkel::ui::fdOKButton, 100);
  // Shown for a moment only, to find where the file name is drawn; Exec inserts the dialog again
  // at the same place.
  app->GetDesktop()->Insert(&d);
  Point at = backend->screen.Find("B.ZVD");
  app->GetDesktop()->Remove(&d);
  ASSERT_GE(at.x, 0);
  backend->PushClick(at);
  // The flag marks this as the second click of a double click. The plain click before it only
  // moves the focus to the file.
  backend->PushClick(at, true);
  EXPECT_EQ(Exec(&d), varkel::ui::cmFileOpen);
  EXPECT_EQ(d.FileName(), (root_ / "B.ZVD").string());
}

TEST_F(FileDialogTest, InfoPaneShowsPathAndFocusedEntry) {
  varkel::ui::FileDialog d("*.ZVD", "ZVD-File", "~N~ame", varkel::ui::fdOKButton, 100);
  EXPECT_EQ(d.infoPane->PathLine(), " " + root_.string() + "/*.ZVD");
  // The dialog was never executed: the pane must be filled as soon as it is built, with the first
  // entry focused.
  ASSERT_NE(d.infoPane->Focused(), nullptr);
  EXPECT_EQ(d.infoPane->Focused()->name, "a.zvd");
  std::string line = d.infoPane->EntryLine();
  EXPECT_EQ(line.substr(0, 24), " a.zvd        1         ");
}

TEST_F(FileDialogTest, TooManyFilesIsReportedAndTheFilesCut) {
  // The way out of the folder stays: ".." and the subfolders before files.
  struct Case {
    std::size_t limit;
    std::vector<std::string> names;
  };
  // The parent and the subfolder are counted first and files get the rest: a limit of 4 leaves
  // room for two files, 3 for one, and 1 only for "../". There are five entries in all, so each
  // limit is exceeded.
  for (const Case& c : {Case{4, {"a.zvd", "B.ZVD", "../", "Voice/"}}, Case{3, {"a.zvd", "../", "Voice/"}},
                        Case{1, {"../"}}}) {
    // fdNoLoadDir keeps the constructor from reading the folder, so the limit can be set before
    // ReadDirectory runs.
    varkel::ui::FileDialog d("*.*", "All", "~N~ame", varkel::ui::fdOKButton | varkel::ui::fdNoLoadDir, 100);
    d.maxEntries = c.limit;
    bool warned = false;
    backend->onEmpty = [&] {
      // Keeps an earlier sighting, as this may be called again after the box is gone.
      warned = warned || Shows("Too many files.");
      backend->PushKey(varkel::ui::kbEnter);
    };
    d.ReadDirectory();
    EXPECT_TRUE(warned) << c.limit;
    EXPECT_EQ(Names(d), c.names) << c.limit;
  }
}

TEST(PathTest, Expand) {
  EXPECT_EQ(varkel::ui::ExpandPath("/a/b/", "c"), "/a/b/c");
  EXPECT_EQ(varkel::ui::ExpandPath("/a/b/", "../c"), "/a/c");
  // An absolute second path replaces the base. The "." and the slash at the end are dropped, and
  // ".." at the root stays at the root.
  EXPECT_EQ(varkel::ui::ExpandPath("/a/b/", "/x/./y/"), "/x/y");
  EXPECT_EQ(varkel::ui::ExpandPath("/", ".."), "/");
  EXPECT_TRUE(varkel::ui::HasWildcards("*.VOC"));
  EXPECT_FALSE(varkel::ui::HasWildcards("A.VOC"));
}

}  // namespace
