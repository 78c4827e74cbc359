// The main program's screens on the framework's buffer back end: job
// window and bar, information window, setup dialog, command groups, the
// modem check, the saver's idle work, and the document window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/clock.h"
#include "app/docviewer.h"
#include "app/helpers.h"
#include "app/jobwindow.h"
#include "app/mainapp.h"
#include "app/programs.h"
#include "app/saverdeadline.h"
#include "app/setup.h"
#include "fixture.h"
#include "tests/lib/simulated_clock.h"
#include "ui/backend.h"

namespace varkel::app {
namespace {

// Each test fills the session first where the start depends on it, then calls Start. The
// application owns the back end, so the raw pointer is good only as long as the application lives.
class Screens : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    // The cfg folder does not exist yet, so a successful save has to create it as well as the
    // file.
    session.ConfigPath = Path("cfg/Varkel.Cfg");
  }
  void TearDown() override {
    app.reset();
    // Tests install sources that capture their own local variables by reference. Those are gone
    // once the test body returns, so the source must be cleared here before a later test reads the
    // ticks.
    SetTickSource({});
    settings::SetSpeedCountSource({});
    TempDir::TearDown();
  }
  MainApp& Start() {
    auto b = std::make_unique<ui::BufferBackend>();
    // The pointer has to be taken before the move below hands the back end to the application.
    backend = b.get();
    backend->emptyLimit = 200;
    app = std::make_unique<MainApp>(session, std::move(b));
    app->Repaint();
    return *app;
  }
  std::string ScreenText() { return app->Screen().Text(); }
  // Answers the next modal box with a key and keeps what it showed.
  void AnswerNextBox(std::uint16_t key) {
    // The hook runs when the input queue has run dry, and by then the box is on the screen. The
    // text is appended to what earlier boxes showed, and the hook clears itself so that it answers
    // one box only. Clearing it stays the last step, because that may destroy the closure that is
    // running.
    backend->onEmpty = [this, key] {
      shown += app->Screen().Text();
      backend->PushKey(key);
      backend->onEmpty = nullptr;
    };
  }
  void PushAlt(char letter) { backend->Push(ui::Event::Key(ui::AltCode(letter))); }

  Session session;
  std::unique_ptr<MainApp> app;
  ui::BufferBackend* backend = nullptr;
  std::string shown;
};

// What a work procedure saw; work procedures are plain functions.
struct Seen {
  int calls = 0;
  ProgressBar* bar = nullptr;
  std::string screen;
  std::string vocName;
  settings::Config settings;
} seen;

std::uint16_t RecordingWork(Session& session, ProgressBar* bar) {
  ++seen.calls;
  seen.bar = bar;
  seen.vocName = session.Choice.VocName;
  seen.settings = session.Settings;
  // The screen has to be copied while the work runs, since the window is gone once the job has
  // ended.
  seen.screen = ui::Application::Current()->Screen().Text();
  // Any value but 0 will do: 0 is what Run returns when a code has no work, so 42 shows that the
  // result was passed through.
  return 42;
}

TEST_F(Screens, JobWindowLayoutByCode) {
  Start();
  session.Jobs.Register(1, RecordingWork);
  session.Jobs.Register(11, RecordingWork);
  session.Jobs.Register(13, RecordingWork);
  struct Case {
    std::uint8_t code;
    const char* lower;
    bool bar;
  } cases[] = {{1, "0%              50%             100%", true},
               {11, "  Playback in progress...", false},
               {13, "  Converting in progress...", false}};
  for (const auto& c : cases) {
    // The record is global and outlives both the loop pass and the test, so it is emptied before
    // each run that looks at it.
    seen = {};
    JobWindow job(session, c.code, " Title ", "line one\rline two\rline three\rline four");
    EXPECT_EQ(job.Run(), 42);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.bar != nullptr, c.bar) << int(c.code);
    EXPECT_NE(seen.screen.find(c.lower), std::string::npos) << seen.screen;
    EXPECT_NE(seen.screen.find("line three"), std::string::npos);
    EXPECT_EQ(seen.screen.find("line four"), std::string::npos);  // three rows only
    EXPECT_NE(seen.screen.find(" Title "), std::string::npos);
    if (c.bar) {
      std::string empty_bar;
      // The cell is several bytes long in UTF-8, so the 36 cells are joined one by one; a string
      // of 36 equal chars could not hold them.
      for (int i = 0; i < 36; ++i) empty_bar += "░";
      EXPECT_NE(seen.screen.find(empty_bar), std::string::npos);
    }
  }
  // The window is gone with the job.
  EXPECT_EQ(ScreenText().find("line one"), std::string::npos);
}

TEST_F(Screens, CodeWithoutWorkRunsNothing) {
  Start();
  seen = {};
  // The session is new for each test, so no work is registered here. Code 4 still falls in the
  // range that gets a bar, which shows that the bar depends on the code and not on the work.
  JobWindow job(session, 4, " ZVD to WAV ", "x");
  EXPECT_EQ(job.Run(), 0);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_NE(job.Bar(), nullptr);
}

TEST(JobKinds, ByRange) {
  // The values sit on both sides of each border: 0 to 10 show a bar, 11 and 12 are playback, and
  // everything from 13 up is converting.
  EXPECT_EQ(KindOfJob(0), JobKind::Bar);
  EXPECT_EQ(KindOfJob(10), JobKind::Bar);
  EXPECT_EQ(KindOfJob(11), JobKind::Playback);
  EXPECT_EQ(KindOfJob(12), JobKind::Playback);
  EXPECT_EQ(KindOfJob(13), JobKind::Converting);
  EXPECT_EQ(KindOfJob(255), JobKind::Converting);
}

TEST(ProgressMath, PercentOfCount) {
  // A total of 0 means that the size is not known yet; it must give 0 and not a division by zero.
  EXPECT_EQ(ProgressPercent(5, 0), 0);
  EXPECT_EQ(ProgressPercent(50, 200), 25);
  EXPECT_EQ(ProgressPercent(300, 200), 100);  // never more
  EXPECT_EQ(ProgressPercent(-5, 200), 0);
  // Sources beyond 21 MB overflowed the old 32-bit count x 100.
  EXPECT_EQ(ProgressPercent(30'000'000, 40'000'000), 75);
  // The count itself fits in 32 signed bits, but 2,000,000,000 x 100 does not, so the product
  // needs a wider type.
  EXPECT_EQ(ProgressPercent(2'000'000'000, 2'000'000'000), 100);
}

TEST_F(Screens, BarRedrawsOnlyWhenThePercentageMoves) {
  Start();
  JobWindow job(session, 3, " t ", "i");
  // Code 3 has no work here, so Run comes straight back. The job still owns its bar, and the test
  // can move it by hand.
  job.Run();
  ProgressBar& bar = *job.Bar();
  bar.Update(100);  // total not set: nothing moves
  EXPECT_EQ(bar.Percent(), 0);
  EXPECT_EQ(bar.Redraws(), 0);
  bar.SetTotal(1000);
  bar.Update(500);
  // 505 x 100 / 1000 is 50.5, cut to 50. The percentage is the same as before, so the count of
  // redraws below stays at 1.
  bar.Update(505);  // still 50 %
  EXPECT_EQ(bar.Percent(), 50);
  EXPECT_EQ(bar.Redraws(), 1);
  std::string full_cells, empty_cells;
  // Half of the bar's 36 cells is 18, so 50 % shows 18 full cells followed by 18 empty ones.
  for (int i = 0; i < 18; ++i) full_cells += "█";
  for (int i = 0; i < 18; ++i) empty_cells += "░";
  EXPECT_NE(ScreenText().find(full_cells + empty_cells), std::string::npos);
  bar.Update(5000);
  EXPECT_EQ(bar.Percent(), 100);
}

TEST_F(Screens, BarEventsDecideTheAbort) {
  Start();
  JobWindow job(session, 1, " t ", "i");
  job.Run();
  ProgressBar& bar = *job.Bar();
  backend->PushKey(ui::kbEsc);
  // One call deals with at most one waiting event, and the verdict belongs to that call alone.
  // Work that polls the bar must therefore ask Aborted after each call, before the next call
  // clears the answer.
  bar.HandleNextEvent();
  EXPECT_TRUE(bar.Aborted());
  bar.HandleNextEvent();  // nothing waiting: the verdict is cleared again
  EXPECT_FALSE(bar.Aborted());
  backend->PushKey(ui::kbF10);  // other keys are swallowed, not passed on
  bar.HandleNextEvent();
  EXPECT_FALSE(bar.Aborted());
  EXPECT_TRUE(backend->input.empty());
  // The cancel command reaches the same verdict by the direct way, without the queue, and is
  // marked as used up so that no other view acts on it.
  ui::Event cancel = ui::Event::Command(ui::cmCancel);
  bar.HandleEvent(cancel);
  EXPECT_TRUE(bar.Aborted());
  EXPECT_EQ(cancel.what, ui::evNothing);
}

TEST_F(Screens, InformationWindow) {
  Start();
  auto w = MakeInfoWindow("No Modem configured!");
  EXPECT_EQ(w->Size(), (ui::Point{28, 5}));
  EXPECT_EQ(w->title, "Information");
  EXPECT_EQ(w->flags & ui::wfClose, 0);
  // With an empty mask the window takes no events at all; it can only be removed by the code that
  // put it up.
  EXPECT_EQ(w->eventMask, 0);
  app->GetDesktop()->Insert(w.get());
  // The window is centred when it is inserted. The desktop has 23 rows, two fewer than the screen,
  // so the corner is at 52 / 2 = 26 and 18 / 2 = 9.
  EXPECT_EQ(w->Origin(), (ui::Point{(80 - 28) / 2, (23 - 5) / 2}));
  app->Repaint();
  EXPECT_NE(ScreenText().find("No Modem configured!"), std::string::npos);
  // Destroying the window is enough to take it off the desktop; no separate removal is needed
  // before the repaint.
  w.reset();
  app->Repaint();
  EXPECT_EQ(ScreenText().find("No Modem configured!"), std::string::npos);
}

TEST_F(Screens, SetupDialogLayout) {
  Start();
  auto d = MakeSetupDialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->dialog->Bounds(), ui::Rect(8, 1, 71, 20));
  EXPECT_EQ(d->dialog->title, "Varkel Setup");
  EXPECT_EQ(d->port->Bounds(), ui::Rect(3, 2, 14, 7));
  EXPECT_EQ(d->irq->Items().back(), "NONE ");
  EXPECT_EQ(d->format->Items(), (std::vector<std::string>{"2-Bit", "3-Bit", "CELP "}));
  // One entry for each delay index from 0, which is off, to 5.
  EXPECT_EQ(d->saver->Items().size(), 6u);
  EXPECT_EQ(d->hiFilter->Min(), 0);
  EXPECT_EQ(d->hiFilter->Max(), 7);
  EXPECT_EQ(d->pcClock->Min(), 4);
  EXPECT_EQ(d->pcClock->Max(), 50);
  // Values outside a bar's range are held at the nearer end, here 50 for 99 and 0 for -3 below.
  d->pcClock->SetValue(99);
  EXPECT_EQ(d->pcClock->Value(), 50);
  d->hiFilter->SetValue(-3);
  EXPECT_EQ(d->hiFilter->Value(), 0);
}

TEST_F(Screens, SetupOkWritesCoupledRecord) {
  Start();
  session.Settings = settings::Config{};
  // Port 2 and IRQ 4, then OK with Enter.
  PushAlt('s');
  // The keys are queued beforehand because RunSetup does not return until the dialog is closed.
  // Three steps up from the default entry lead to index 1 in both lists, and the index is what
  // gets stored.
  for (int i = 0; i < 3; ++i) backend->PushKey(ui::kbUp);
  backend->PushKey(ui::kbTab);
  for (int i = 0; i < 3; ++i) backend->PushKey(ui::kbUp);
  backend->PushKey(ui::kbEnter);
  EXPECT_EQ(RunSetup(session), ui::cmOK);
  EXPECT_EQ(session.Settings.Port, 1);
  EXPECT_EQ(session.Settings.Irq, 1);
  auto bytes = ReadBytes(session.ConfigPath);
  // The record has a fixed length of 16 bytes, and the two choices lie at offsets 0 and 2.
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 1);

  // IRQ NONE with a port: both become NONE.
  PushAlt('s');
  // The dialog opens with the values just saved. One step up moves the port from index 1 to 0, a
  // real port, and three steps down move the IRQ from 1 to NONE; the port then has to follow it.
  backend->PushKey(ui::kbUp);
  backend->PushKey(ui::kbTab);
  for (int i = 0; i < 3; ++i) backend->PushKey(ui::kbDown);
  backend->PushKey(ui::kbEnter);
  EXPECT_EQ(RunSetup(session), ui::cmOK);
  EXPECT_EQ(session.Settings.Port, settings::kPortNone);
  EXPECT_EQ(session.Settings.Irq, settings::kIrqNone);
}

TEST_F(Screens, AutoClockStaysInMemoryWhenCancelled) {
  Start();
  settings::SetSpeedCountSource([] { return std::int64_t{2517}; });  // measure 2000: class 16
  session.Settings.PcClock = 33;
  // The automatic measurement writes its class into the session at once, so 33 becomes 16 even
  // though Escape ends the dialog. Only the file is left alone.
  PushAlt('a');
  backend->PushKey(ui::kbEsc);
  EXPECT_EQ(RunSetup(session), ui::cmCancel);
  EXPECT_EQ(session.Settings.PcClock, 16);
  EXPECT_FALSE(std::filesystem::exists(session.ConfigPath));
}

TEST_F(Screens, SpeakerTestUsesTheBarsShownNow) {
  Start();
  // The speaker test finds its sound file by a name without a folder, so the test folder has to be
  // the current one.
  CwdGuard cwd(dir_);
  WriteText(Path("varkel.voc"), "not really a voice file");
  session.Jobs.Register(11, RecordingWork);
  session.Settings.HiFilter = 4;
  session.Settings.PcClock = 33;
  seen = {};
  PushAlt('h');
  backend->PushKey(ui::kbLeft);  // filter 3
  PushAlt('p');
  backend->PushKey(ui::kbRight);  // clock 34
  // The job runs while the dialog is still open. The recorded settings must therefore hold the
  // moved bars, 3 and 34, although OK was never given.
  PushAlt('t');
  backend->PushKey(ui::kbEsc);  // the dialog comes back; cancel it
  EXPECT_EQ(RunSetup(session), ui::cmCancel);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.settings.HiFilter, 3);
  EXPECT_EQ(seen.settings.PcClock, 34);
  EXPECT_EQ(NameExt(seen.vocName), "varkel.voc");
  EXPECT_TRUE(session.Choice.VocChosen);
  EXPECT_NE(seen.screen.find(" Check the Speed !! "), std::string::npos);
  EXPECT_NE(seen.screen.find("  File     : varkel.voc"), std::string::npos);
  // The file's content is not a voice file, so no rate can be read from it and 0 is shown; the job
  // starts all the same.
  EXPECT_NE(seen.screen.find("  Samp/sec :      0"), std::string::npos);
  // The fourth line, the duration, lies below the window's three rows.
  EXPECT_EQ(seen.screen.find("  Duration :"), std::string::npos);
  EXPECT_NE(seen.screen.find("  Playback in progress..."), std::string::npos);
}

TEST_F(Screens, UnwritableConfigurationIsReportedAndKept) {
  Start();
  // A plain file in the folder's place makes the save fail for every user, which withdrawn
  // permissions would not do for root.
  WriteText(Path("cfg"), "a file where the folder should be");
  session.Settings.SaverDelay = 3;
  AnswerNextBox(ui::kbEnter);
  EXPECT_FALSE(SaveConfig(session));
  EXPECT_NE(shown.find("Cannot save the settings to"), std::string::npos);
  EXPECT_NE(shown.find("Varkel.Cfg"), std::string::npos);
  EXPECT_EQ(session.Settings.SaverDelay, 3);
}

TEST_F(Screens, DeviceGroupsFollowTheProbes) {
  struct Case {
    bool voice, card;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    session.Modem.ModemVoice = c.voice;
    // The flag is copied into the closure, which stays in the session after this pass of the loop
    // has ended.
    session.Device.ProbeSoundCard = [card = c.card](Session&) { return card; };
    // The groups are set from the session when the application starts, so the flags and the probe
    // have to be in place before this call.
    Start();
    for (Command m : kModemGroup) EXPECT_EQ(app->CommandEnabled(m), c.voice) << m;
    for (Command s : kSoundCardGroup) EXPECT_EQ(app->CommandEnabled(s), c.card) << s;
    EXPECT_TRUE(app->CommandEnabled(cmPlayVocSpeaker));
    EXPECT_TRUE(app->CommandEnabled(ui::cmClose));
    EXPECT_TRUE(app->CommandEnabled(cmOnlineDoc));
    // Start builds the new application before the pointer lets go of the old one. Without this
    // reset two of them would exist at once on the same session.
    app.reset();
  }
}

TEST_F(Screens, CheckModemEnablesOnAnswerEvenWithoutVoiceClass) {
  session.Modem.ModemFound = true;  // answered, but no class 8
  session.Modem.ModemVoice = false;
  Start();
  EXPECT_FALSE(app->CommandEnabled(cmPlayZvdModem));
  // The start goes by the voice flag, while this check goes by whether the modem answered; the
  // group therefore changes from off to on with the same session data.
  app->CheckModem();
  EXPECT_TRUE(app->CommandEnabled(cmPlayZvdModem));
}

TEST_F(Screens, CheckModemRetriesUntilNo) {
  int reinits = 0;
  session.Settings.Port = 0;
  session.Device.ReinitModem = [&](Session& s) {
    if (++reinits == 2) s.Modem.ModemFound = true;
  };
  Start();
  // The first yes leads to an attempt that finds nothing, so the question comes again. The second
  // yes leads to the attempt that succeeds, which ends the loop with two attempts in all.
  backend->PushKey(ui::PlainKeyCode('y'), U'y');
  backend->PushKey(ui::PlainKeyCode('y'), U'y');
  app->CheckModem();
  EXPECT_EQ(reinits, 2);
  EXPECT_TRUE(app->CommandEnabled(cmPlayVocModem));

  session.Modem.ModemFound = false;
  // A no ends the loop without another attempt, so the count stays at 2.
  backend->PushKey(ui::PlainKeyCode('n'), U'n');
  app->CheckModem();
  EXPECT_EQ(reinits, 2);

  // Port NONE: no prompt at all.
  session.Settings.Port = settings::kPortNone;
  app->CheckModem();
  EXPECT_EQ(reinits, 2);
}

TEST_F(Screens, SetupToPortNoneDisablesTheModemCommands) {
  // Simulated time lets the two-second message pass without a real wait, and the test can read
  // afterwards how long it stayed.
  test::SimulatedClock clock;
  session.Settings.Port = 0;
  session.Modem.ModemFound = session.Modem.ModemVoice = true;
  int reinits = 0;
  session.Device.ReinitModem = [&](Session&) { ++reinits; };
  Start();
  ASSERT_TRUE(app->CommandEnabled(cmPlayZvdModem));
  session.Settings.Port = settings::kPortNone;  // as the dialog leaves it on Cancel
  AnswerNextBox(ui::kbEsc);
  ASSERT_TRUE(app->RunCommand(cmSetup));
  EXPECT_NE(shown.find("Varkel Setup"), std::string::npos) << shown;
  for (Command m : kModemGroup) EXPECT_FALSE(app->CommandEnabled(m)) << m;
  EXPECT_FALSE(session.Modem.ModemFound);
  EXPECT_EQ(reinits, 1) << "the port is let go";
  EXPECT_GE(clock.Milliseconds(), 2000) << "No Modem configured! stays its two seconds";
}

TEST_F(Screens, IdlePostsTheSaverOnlyWhenDue) {
  Ticks now = 1000;
  SetTickSource([&] { return now; });
  session.Settings.SaverDelay = 1;
  Start();
  // The deadline is 1000 + 1092 = 2092, and the test sets it after the start so that nothing done
  // there can move it.
  session.SaverDeadline = NextSaverDeadline(now, 1);
  app->Idle();
  ui::Event e;
  backend->PushKey(ui::kbLeft);  // the queue is empty, so this key comes next
  app->GetEvent(e);
  EXPECT_EQ(e.what, ui::evKeyDown);

  // This makes it 2093, the first tick past the deadline; at 2092 itself nothing would be due,
  // because the comparison is strict.
  now += 1093;
  app->Idle();
  app->GetEvent(e);
  EXPECT_EQ(e.what, ui::evCommand);
  EXPECT_EQ(e.message.command, cmScreenSaver);

  // Any event pushes the deadline back by the delay.
  ui::Event key = ui::Event::Key(ui::kbLeft);
  app->HandleEvent(key);
  EXPECT_EQ(session.SaverDeadline, now + 1092);

  // Off: never posted, however late.
  session.Settings.SaverDelay = 0;
  now += 100000;
  app->Idle();
  backend->PushKey(ui::kbLeft);
  app->GetEvent(e);
  EXPECT_EQ(e.what, ui::evKeyDown);
}

TEST_F(Screens, StaleSaverCommandIsIgnored) {
  Ticks now = 5000;
  SetTickSource([&] { return now; });
  session.Settings.SaverDelay = 1;
  Start();
  session.SaverDeadline = now + 10;  // an event came after it was posted
  ui::Event e = ui::Event::Command(cmScreenSaver);
  // The command may wait in the queue while a key arrives, so whether the saver is due is checked
  // again here. A stale command is still used up, but nothing is started.
  app->HandleEvent(e);  // would show an error box if it tried to start
  EXPECT_EQ(backend->suspends, 0);
  EXPECT_EQ(e.what, ui::evNothing);
}

TEST_F(Screens, OutOfMemoryReportedOnceAfterTheCommand) {
  int calls = 0;
  session.FileCommand = [&](Session& s, Command) {
    // Only the first call leaves error 8 behind. The report must clear it, or the second command
    // would show the box again.
    if (++calls == 1) s.PendingStartError = 8;
  };
  Start();
  AnswerNextBox(ui::kbEnter);
  ui::Event e = ui::Event::Command(cmVocToZvd);
  app->HandleEvent(e);
  EXPECT_NE(shown.find("Not enough memory for"), std::string::npos);
  // The text collects over several boxes, so it is emptied to prove that the second command adds
  // nothing.
  shown.clear();
  e = ui::Event::Command(cmVocToZvd);
  app->HandleEvent(e);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(shown, "");
}

TEST_F(Screens, FailedHelperStartNamesTheHelper) {
  Start();
  AnswerNextBox(ui::kbEnter);
  const auto r = RunHelperFor(session, "varkel-no-such-helper", {});
  EXPECT_EQ(r.DosError, kDosNotFound);
  EXPECT_NE(shown.find("Cannot start varkel-no-such-helper:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("not found"), std::string::npos);
  EXPECT_EQ(session.PendingStartError, 0);  // only error 8 waits for the report
}

TEST_F(Screens, ClockShowsTheTimeAndRedrawsOnTheSecond) {
  Start();
  std::tm t{};
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(ClockText(t), "09:05:07");
  // Rectangles leave out their right and bottom edges, so this is the last 9 columns of the bottom
  // row, 71 to 79 in row 24.
  EXPECT_EQ(ClockView::PlaceOn({80, 25}), ui::Rect(71, 24, 80, 25));
  std::time_t now = 1'700'000'000;
  app->Clock().now = [&] { return now; };
  app->Clock().Update();
  const int flushes = backend->flushes;
  // Within the same second nothing may be drawn; the count of flushes shows it, and one second
  // later it rises by exactly one.
  app->Clock().Update();
  EXPECT_EQ(backend->flushes, flushes);
  now += 1;
  app->Clock().Update();
  EXPECT_EQ(backend->flushes, flushes + 1);
  std::tm local{};
  localtime_r(&now, &local);
  // The time is cut off from the end of the row, because characters before it may take several
  // bytes. The expected text goes through localtime_r, so the test holds in any time zone.
  EXPECT_EQ(app->Screen().Row(24).substr(app->Screen().Row(24).size() - 8), ClockText(local));
}

TEST(DocWindowPlace, FollowsTheScreen) {
  EXPECT_EQ(DocWindowBounds({80, 25}), ui::Rect(1, 1, 77, 19));
  EXPECT_EQ(DocWindowBounds({80, 50}), ui::Rect(1, 1, 77, 44));
}

TEST_F(Screens, DocumentWindowScrollsAndIsReplaced) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  WriteText(Path("Varkel.DOC"), text);
  CwdGuard cwd(dir_);
  Start();
  ASSERT_TRUE(app->RunCommand(cmOnlineDoc));
  DocWindow* first = app->Document();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->title, "Varkel.DOC");
  EXPECT_EQ(first->Bounds(), ui::Rect(1, 1, 77, 19));
  DocViewer& v = *first->Viewer();
  EXPECT_EQ(v.Limit(), (ui::Point{7, 40}));
  app->Repaint();
  EXPECT_NE(ScreenText().find("line 16"), std::string::npos);
  EXPECT_EQ(ScreenText().find("line 17"), std::string::npos);

  ui::Event down = ui::Event::Key(ui::kbPgDn);
  app->HandleEvent(down);
  app->Repaint();
  EXPECT_EQ(v.Delta().y, 15);
  EXPECT_NE(ScreenText().find("line 31"), std::string::npos);
  ui::Event end = ui::Event::Key(ui::kbCtrlPgDn);
  app->HandleEvent(end);
  EXPECT_EQ(v.Delta().y, 40 - 16);

  // Given again: the old window goes, a new one reads the file again.
  WriteText(Path("Varkel.DOC"), "changed\n");
  // This destroys the first window, so the pointer and the viewer reference taken above must not
  // be used from here on.
  app->RunCommand(cmOnlineDoc);
  ASSERT_NE(app->Document(), nullptr);
  // The newline at the end of the file closes the last line and does not start an empty one.
  EXPECT_EQ(app->Document()->Viewer()->Lines(), std::vector<std::string>{"changed"});
  int windows = 0;
  for (ui::View* child : app->GetDesktop()->Children())
    if (dynamic_cast<DocWindow*>(child)) ++windows;
  EXPECT_EQ(windows, 1);

  // Closed by the user: the reference goes with it.
  ui::Event close = ui::Event::Command(ui::cmClose);
  // The user can close the window at any time, so the application must drop its pointer then;
  // otherwise the next call would reach a window that no longer exists.
  app->HandleEvent(close);
  EXPECT_EQ(app->Document(), nullptr);
  app->RunCommand(cmOnlineDoc);
  EXPECT_NE(app->Document(), nullptr);
}

TEST_F(Screens, EmptyAndMissingDocuments) {
  Start();
  WriteText(Path("empty"), "");
  DocWindow empty(ui::Rect(1, 1, 77, 19), "Varkel.DOC", Path("empty"));
  // An empty file is a valid document with nothing to scroll. A missing one does not throw; it
  // makes Valid answer false.
  EXPECT_TRUE(empty.Valid(ui::cmValid));
  EXPECT_EQ(empty.Viewer()->Limit(), (ui::Point{0, 0}));
  DocWindow missing(ui::Rect(1, 1, 77, 19), "Varkel.DOC", Path("missing"));
  EXPECT_FALSE(missing.Valid(ui::cmValid));
}

}  // namespace
}  // namespace varkel::app

namespace varkel::app {
namespace {

class Resize : public ::testing::Test {};

TEST_F(Resize, ClockStaysInTheCornerAndTheManualWindowFits) {
  Session session;
  auto backend = std::make_unique<ui::BufferBackend>();
  MainApp app(session, std::move(backend));
  // The clock keeps its 9 columns and moves to the new right edge, 100 - 9 = 91. The document
  // window stays 3 columns and 6 rows short of the screen, hence 97 and 24.
  app.SetScreenSize({100, 30});
  EXPECT_EQ(app.Clock().Bounds(), ui::Rect(91, 29, 100, 30));
  EXPECT_EQ(DocWindowBounds(app.Size()), ui::Rect(1, 1, 97, 24));
}

}  // namespace
}  // namespace varkel::app
