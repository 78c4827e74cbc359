// The playback window on the framework, with a screen buffer for a terminal.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/modem/modem_window.h"
#include "tests/lib/simulated_clock.h"
#include "tests/lib/voice_headers.h"
#include "tests/modem/sim_modem.h"
#include "ui/application.h"
#include "ui/backend.h"
#include "ui/text.h"

namespace varkel::app {
namespace {

using modem::ModemResults;
using modem::PlaybackHost;
using modem::PlayZvdOnModem;

// Fixture that plays a generated file through the real port com_ to a simulated modem, while the
// application draws into memory. A test queues its keys first, calls Play, then reads the saved
// screen with Cells.
class PlayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before the move hands the backend to the application; backend_ is
    // therefore usable only while app_ lives.
    auto backend = std::make_unique<ui::BufferBackend>(ui::Point{80, 25});
    backend_ = backend.get();
    app_ = std::make_unique<ui::Application>(std::move(backend));
    // Process id and test name keep tests running at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("varkel-window-" + std::to_string(getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(com_.OpenDevice(sim_.SlavePath()));
    found_.ModemFound = true;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Zvd(std::uint8_t compression, std::size_t dataSize) {
    test::Bytes bytes = test::ZvdHead(compression);
    // The values wrap at 256: index 37 gives 259, stored as 3. As 7 is odd, the pattern repeats
    // only after 256 bytes.
    for (std::size_t i = 0; i < dataSize; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7));
    std::string path = (dir_ / "Speech.ZVD").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Plays in the window and keeps the screen as it was when the playback ended.
  std::uint16_t Play(const std::string& path, int device = 0) {
    return ShowModemPlayback(" Play ZVD on ZyXEL ", [&](PlaybackHost& host) {
      auto r = PlayZvdOnModem(host, com_, found_, path, device);
      // The copy must be taken inside the callback, because the window has left the screen once
      // ShowModemPlayback returns.
      during_ = app_->Screen();
      return r;
    });
  }

  // Row y of the screen from column x, `n` cells, as UTF-8.
  std::string Cells(int x, int y, int n) const {
    std::u32string s;
    for (int i = 0; i < n; ++i) s += during_.At(x + i, y).ch;
    std::string out;
    for (char32_t c : s) ui::AppendUtf8(out, c);
    return out;
  }

  ui::BufferBackend* backend_ = nullptr;
  std::unique_ptr<ui::Application> app_;
  std::filesystem::path dir_;
  test::SimModem sim_;
  const test::SimModem* line_ = &sim_;
  // The clock reads line_ at each call instead of binding to sim_, so a test can put another modem
  // on the line.
  test::SimulatedClock clock_{[this](std::int64_t ms) { line_->Settle(ms); }};
  SerialPort com_;
  ModemResults found_;
  ui::ScreenBuffer during_;
};

TEST_F(PlayWindow, ShowsTheDialogueInsideTheWindow) {
  EXPECT_EQ(Play(Zvd(1, 1500)), 11);
  EXPECT_EQ(sim_.VoiceData().size(), 1500u);
  // The frame on the screen rectangle (20,4)-(60,16), the title in it.
  EXPECT_NE(Cells(20, 4, 40).find(" Play ZVD on ZyXEL "), std::string::npos) << during_.Text();
  EXPECT_EQ(Cells(21, 6, 25), "  Filename   : Speech.ZVD");
  EXPECT_EQ(Cells(21, 7, 26), "  Compression: 2-Bit-ADPCM");
  EXPECT_EQ(Cells(21, 8, 27), "  ModemDevice: int. Speaker");
  EXPECT_EQ(Cells(21, 9, 22), "  Modem Init = CONNECT");
  // The button fills columns 31 to 40 and its shadow is column 41; the lower shadow starts one
  // column further right, at 32.
  EXPECT_EQ(Cells(31, 12, 11), "  Escape  ▄");
  EXPECT_EQ(during_.At(31, 12).attr, 0x2F);
  EXPECT_EQ(Cells(32, 13, 10), "▀▀▀▀▀▀▀▀▀▀");
  // Afterwards the window is gone from the screen.
  EXPECT_EQ(app_->Screen().Find("Play ZVD on ZyXEL").x, -1);
}

TEST_F(PlayWindow, CelpWarningIsAWarningBox) {
  // Play returns only when the playback is over, so the key has to be waiting beforehand.
  backend_->PushKey(ui::kbEnter);
  EXPECT_EQ(Play(Zvd(0, 100), 1), 11);
  EXPECT_TRUE(backend_->input.empty()) << "the box took the Enter";
  EXPECT_EQ(sim_.VoiceData().size(), 100u);
  EXPECT_EQ(Cells(21, 8, 25), "  ModemDevice: Telco Line");
}

TEST_F(PlayWindow, EscapeKeyEndsAPause) {
  // This modem asks for a pause after 300 bytes and never lets go.
  test::SimOptions o;
  o.xoffEvery = 300;
  o.xoffPauseMs = -1;
  test::SimModem stuck(o);
  // Simulated time must now drive this modem, since the port is about to be moved to it.
  line_ = &stuck;
  com_.CloseComPort();
  ASSERT_TRUE(com_.OpenDevice(stuck.SlavePath()));
  backend_->PushKey(ui::kbEsc);
  EXPECT_EQ(Play(Zvd(2, 3000)), 11);
  EXPECT_LT(stuck.VoiceData().size(), 3000u);
  // Compared with the idle button, the label sits one column further right and the shadow cell
  // after it is blank: the button is drawn pressed.
  EXPECT_EQ(Cells(32, 12, 11), "  Escape   ");
  EXPECT_EQ(during_.At(32, 12).attr, 0x2F);
}

TEST(PlayWindowAlone, WithoutAProcTheWindowIsNotValid) {
  ui::Application app(std::make_unique<ui::BufferBackend>());
  ModemPlayWindow w(ui::Rect(0, 0, 40, 12), " x ", nullptr);
  EXPECT_FALSE(w.Valid(0));
  // Execute can still be called without a procedure and returns the same 11 as a playback.
  EXPECT_EQ(w.Execute(), 11);
  ModemPlayWindow with(ui::Rect(0, 0, 40, 12), " x ", [](PlaybackHost&) -> std::uint16_t { return 11; });
  EXPECT_TRUE(with.Valid(0));
}

}  // namespace
}  // namespace varkel::app
