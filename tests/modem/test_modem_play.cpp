// Playing ZVD files on the simulated modem, without a screen.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modem/modem_play.h"
#include "tests/lib/simulated_clock.h"
#include "tests/modem/sim_modem.h"

namespace varkel::modem {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The screen side: a text window of the playback window's size, a script
// of keys, and the message boxes shown.
class RecordingHost : public PlaybackHost {
 public:
  // The attribute 0x1E is also the background that the tests expect on cells the button does not
  // cover, such as column 21 of row 8.
  TextWindow text{38, 10, 0x1E};
  // Message() fills this and warnings together, so an index means the same box in both.
  std::vector<std::string> messages;
  std::vector<bool> warnings;
  std::vector<std::string> progress;  // each progress line as shown
  std::vector<int> keys;              // handed out by PollKey, then none
  // Counts the entries of keys handed out. It stops growing once the script is used up, so it
  // cannot show how many polls came after that.
  std::size_t polls = 0;

  ConsoleOut& Text() override { return text; }
  // The row under the cursor counts as progress if the cursor stands at column 1 and the row
  // begins with the progress text; other flushes are passed over. An unchanged line flushed twice
  // is recorded twice, which the tests with two "100%" entries rely on.
  void Flush() override {
    std::string row = text.Row(text.WhereY());
    if (text.WhereX() == 1 && row.rfind("  Playing : ", 0) == 0) progress.push_back(row);
  }
  // A -1 inside the script uses up one poll and means "no key now"; after the script's end the
  // same value comes back without moving polls.
  int PollKey() override { return polls < keys.size() ? keys[polls++] : -1; }
  void Message(std::string_view m, bool warning) override {
    messages.emplace_back(m);
    warnings.push_back(warning);
  }
};

// The 16 bytes before the voice data. The byte at index 10 selects the compression: 0 for CELP, 1
// for 2-bit and 2 for 3-bit ADPCM.
Bytes Header(std::uint8_t compression) {
  Bytes h = {'Z', 'y', 'X', 'E', 'L', 2, 0, 0, 0, 0, compression, 0, 0, 0, 0, 0};
  return h;
}

// Voice data with every byte value, 0x10 among them, in a fixed order.
Bytes Data(std::size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  Bytes d(n);
  for (auto& b : d) b = static_cast<std::uint8_t>(gen());
  // The first and last bytes become 0x10, so the doubling is tested at both edges of the data
  // whatever the seed gives.
  if (n > 2) d[0] = d[n - 1] = 0x10;
  return d;
}

// Builds the form the data must have on the wire: 10 41 becomes 10 10 41, and bytes other than
// 0x10 stay single.
Bytes Escaped(const Bytes& data) {
  Bytes out;
  for (std::uint8_t b : data) {
    out.push_back(b);
    if (b == 0x10) out.push_back(0x10);
  }
  return out;
}

bool Contains(const Bytes& hay, const Bytes& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The dialogue that puts the modem back. The tests expect it after a normal end as well as after
// Escape, a modem that stays paused and a command without an answer.
const std::vector<std::string> kClosing = {"ATH+VSL=0", "AT+FCLASS=0", "AT&F"};

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this has to be a writable array.
    char tmpl[] = "/tmp/varkel-play-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string File(const std::string& name, const Bytes& bytes) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the path is handed to the player.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

  // Plays `path` on a modem that behaves as `options` say.
  void Play(const std::string& path, test::SimOptions options = {}, int device = 0) {
    sim_ = std::make_unique<test::SimModem>(options);
    // A failed ASSERT leaves this helper but not the test that called it, so the checks after
    // Play() still run.
    ASSERT_TRUE(com_.OpenDevice(sim_->SlavePath())) << com_.OpenError();
    ModemResults found;
    // Without this flag PlayZvdOnModem leaves the modem alone, as WithoutAModemNothingHappens
    // shows.
    found.ModemFound = true;
    // The result is 11 whatever became of the playback, bad files and dead lines included, so the
    // tests judge by the messages and by what the modem saw.
    EXPECT_EQ(PlayZvdOnModem(host_, com_, found, path, device), 11);
    // Gives the modem three more seconds to take what was sent last, before the test looks at its
    // records.
    sim_->Settle(3000);
  }

  // The commands after the voice set-up began.
  std::vector<std::string> Commands() const { return sim_->Commands(); }
  std::vector<std::string> LastCommands(std::size_t n) const {
    auto all = Commands();
    // With fewer than n commands the whole list comes back, since end() - n would lie before the
    // beginning; the comparison then fails and prints what there was.
    return all.size() < n ? all : std::vector<std::string>(all.end() - n, all.end());
  }

  std::string dir_;
  RecordingHost host_;
  SerialPort com_;
  std::unique_ptr<test::SimModem> sim_;
  // Time that the program waits is passed on to the modem. The hook needs the null check because
  // the clock exists before Play() makes a modem, and the clock is declared last so that it is
  // destroyed before the sim_ it uses.
  test::SimulatedClock clock_{[this](std::int64_t ms) {
    if (sim_) sim_->Settle(ms);
  }};
};

struct FileCase {
  const char* name;
  std::uint8_t compression;
  int device;
  // The text and commands expected for the two inputs. The VSM number is the compression code plus
  // one (1 gives AT+VSM=2), while device 0 gives AT+VLS=16 and device 1 gives AT+VLS=2.
  std::string compressionLine, deviceLine, vsm, vls;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes, so it must stay in the namespace of FileCase.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class PlayFile : public Playback, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PlayFile, TheModemReceivesTheFileData) {
  const FileCase& c = GetParam();
  // The seed depends on the compression, so the three cases send different data.
  Bytes data = Data(3000, c.compression + 5);
  Bytes file = Header(c.compression);
  file.insert(file.end(), data.begin(), data.end());
  Play(File("voice.zvd", file), {}, c.device);

  // VoiceData() has the doubled 0x10 bytes already reduced to one; the next check looks at the raw
  // bytes for the doubled form.
  EXPECT_EQ(sim_->VoiceData(), data);
  EXPECT_TRUE(Contains(sim_->Received(), Escaped(data))) << "0x10 goes out doubled, nothing else escaped";
  EXPECT_EQ(sim_->Transmissions(), 1);
  // The space at the end of the voice class command is part of what goes out, and the comparison
  // is exact.
  std::vector<std::string> expected = {"AT", "AT E0", "AT+FCLASS=8 +VIP ", c.vsm, c.vls, "AT+VTX",
                                       "ATH+VSL=0", "AT+FCLASS=0", "AT&F"};
  EXPECT_EQ(Commands(), expected);

  const TextWindow& t = host_.text;
  EXPECT_EQ(t.Row(1), "");
  EXPECT_EQ(t.Row(2), "  Filename   : voice.zvd");
  EXPECT_EQ(t.Row(3), c.compressionLine);
  EXPECT_EQ(t.Row(4), "  ModemDevice: " + c.deviceLine);
  EXPECT_EQ(t.Row(5), "  Modem Init = CONNECT");
  EXPECT_EQ(t.Row(6), "") << "the progress line is cleared at the end";
  // The button covers columns 11 to 20, with "Escape" from column 13 on, and its shadow stands in
  // column 21. The shadow in the row below is moved right by one and covers columns 12 to 21.
  EXPECT_EQ(t.Row(8), "            Escape  \xDC");
  EXPECT_EQ(t.Row(9), std::string(11, ' ') + std::string(10, '\xDF'));
  EXPECT_EQ(t.At(11, 8).attr, 0x2F);
  EXPECT_EQ(t.At(21, 8).attr, 0x1E);
  // The file is read in blocks of 1024 bytes: 1024 of 3000 is 34%, 2048 is 68%, and the short
  // third block gives 100%. The second 100% comes after the last read.
  EXPECT_EQ(host_.progress,
            (std::vector<std::string>{"  Playing : 34%", "  Playing : 68%", "  Playing : 100%", "  Playing : 100%"}));
  if (c.compression == 0) {
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0], " CELP compression scheme\r may not be supported. \r");
    EXPECT_TRUE(host_.warnings[0]);
  } else {
    // The streamed part is evaluated when the check fails, and then messages has a first entry, so
    // the index is valid here.
    EXPECT_TRUE(host_.messages.empty()) << host_.messages[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Compressions, PlayFile,
    ::testing::Values(
        FileCase{"TwoBitOnSpeaker", 1, 0, "  Compression: 2-Bit-ADPCM", "int. Speaker", "AT+VSM=2", "AT+VLS=16"},
        FileCase{"ThreeBitOnLine", 2, 1, "  Compression: 3-Bit ADPCM", "Telco Line", "AT+VSM=3", "AT+VLS=2"},
        FileCase{"CelpOnSpeaker", 0, 0, "  Compression: CELP", "int. Speaker", "AT+VSM=1", "AT+VLS=16"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playback, LargeFileArrivesWhole) {
  Bytes file = Header(2);
  // 256 full blocks of 1024 bytes, which gives the 256 progress lines plus one counted below.
  Bytes data = Data(256 * 1024, 3);
  file.insert(file.end(), data.begin(), data.end());
  Play(File("LONG.ZVD", file));
  EXPECT_EQ(sim_->VoiceData(), data);
  EXPECT_EQ(host_.progress.size(), 257u);  // one line a block, one after the last read
}

// With no data at all the percentage has a total of zero, and 100% is expected for it. The
// transmission is still opened once and closed in the usual way.
TEST_F(Playback, HeaderOnlyFileSendsNoData) {
  Play(File("EMPTY.ZVD", Header(1)));
  EXPECT_TRUE(sim_->VoiceData().empty());
  EXPECT_EQ(sim_->Transmissions(), 1);
  EXPECT_EQ(host_.progress, (std::vector<std::string>{"  Playing : 100%"}));
  EXPECT_EQ(LastCommands(3), kClosing);
}

// When the data fills its block exactly, one line follows the block (1024 of 1024) and one the
// read that finds nothing more.
TEST_F(Playback, OneFullBlockShowsHundredPercentTwice) {
  Bytes file = Header(2);
  Bytes data = Data(1024);
  file.insert(file.end(), data.begin(), data.end());
  Play(File("BLOCK.ZVD", file));
  EXPECT_EQ(sim_->VoiceData(), data);
  EXPECT_EQ(host_.progress, (std::vector<std::string>{"  Playing : 100%", "  Playing : 100%"}));
}

TEST_F(Playback, PausesWhileTheModemAsksAndLosesNothing) {
  Bytes file = Header(1);
  Bytes data = Data(6000);
  file.insert(file.end(), data.begin(), data.end());
  test::SimOptions o;
  // One pause for 700 bytes leaves room for about eight in 6000 bytes; the test asks for three.
  // Each lasts 30 ms, far below the five seconds after which the playback gives up.
  o.xoffEvery = 700;
  o.xoffPauseMs = 30;
  Play(File("FLOW.ZVD", file), o);
  EXPECT_EQ(sim_->VoiceData(), data);
  EXPECT_GE(sim_->Pauses(), 3);
  EXPECT_TRUE(host_.messages.empty()) << host_.messages[0];
  EXPECT_EQ(LastCommands(3), kClosing);
}

struct QuirkCase {
  const char* name;
  test::SimOptions sim;
};

void PrintTo(const QuirkCase& c, std::ostream* os) { *os << c.name; }

// Lets a table entry change one option and keep the defaults of the others. A lambda without
// captures converts to the function pointer, also when its parameter is auto.
test::SimOptions Quirk(void (*change)(test::SimOptions&)) {
  test::SimOptions o;
  change(o);
  return o;
}

class Quirky : public Playback, public ::testing::WithParamInterface<QuirkCase> {};

// Whatever disturbs the answers, the playback must still reach CONNECT, send the data once and
// whole, and show no message.
TEST_P(Quirky, CommandsAreRepeatedUntilTheirAnswerComes) {
  Bytes file = Header(2);
  Bytes data = Data(2000);
  file.insert(file.end(), data.begin(), data.end());
  Play(File("QUIRKY.ZVD", file), GetParam().sim);
  EXPECT_EQ(sim_->VoiceData(), data);
  EXPECT_TRUE(host_.messages.empty()) << host_.messages[0];
  EXPECT_EQ(host_.text.Row(5), "  Modem Init = CONNECT");
  EXPECT_EQ(LastCommands(3), kClosing);
}

INSTANTIATE_TEST_SUITE_P(Modems, Quirky,
                         ::testing::Values(QuirkCase{"RingBeforeAnAnswer", Quirk([](auto& o) { o.noiseEvery = 4; })},
                                           QuirkCase{"GarbageBeforeAnAnswer", Quirk([](auto& o) {
                                                       o.noiseEvery = 3;
                                                       o.noiseLine = "\x7f~~#";
                                                     })},
                                           QuirkCase{"SlowAnswers", Quirk([](auto& o) { o.answerDelayMs = 150; })},
                                           QuirkCase{"AnswersByteByByte", Quirk([](auto& o) { o.byteDelayMs = 3; })}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playback, ModemThatNeverResumesEndsThePlayback) {
  Bytes file = Header(1);
  // More than the line holds, so that the pause comes before the program
  // could have sent it all, however slowly the modem reads.
  Bytes data = Data(200000);
  file.insert(file.end(), data.begin(), data.end());
  test::SimOptions o;
  o.xoffEvery = 1000;
  // A pause of -1 has no end, so the wait for the modem has to run out by itself.
  o.xoffPauseMs = -1;
  Play(File("STUCK.ZVD", file), o);
  Bytes got = sim_->VoiceData();
  EXPECT_LT(got.size(), data.size()) << "nothing more goes out during a pause";
  // Where the modem stopped is not fixed, so what it got is compared with the beginning of the
  // data.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0], " The modem stopped the data\r and did not take it again\r within 5 seconds. ");
  EXPECT_EQ(LastCommands(3), kClosing);
}

TEST_F(Playback, EscapeDuringAPauseEndsWithTheClosingDialogue) {
  Bytes file = Header(1);
  // More than the line holds, so that the pause comes before the program
  // could have sent it all, however slowly the modem reads.
  Bytes data = Data(200000);
  file.insert(file.end(), data.begin(), data.end());
  test::SimOptions o;
  o.xoffEvery = 1000;
  o.xoffPauseMs = -1;
  host_.keys = {'x', -1, 27};  // another key first: it is read and ignored
  Play(File("ESC.ZVD", file), o);
  // Escape is a normal end and brings no message box, unlike the pause that runs out.
  EXPECT_TRUE(host_.messages.empty());
  // All three script entries were used, so it was the Escape that ended the pause and not the
  // five-second limit.
  EXPECT_EQ(host_.polls, 3u);
  EXPECT_LT(sim_->VoiceData().size(), data.size());
  EXPECT_EQ(sim_->Transmissions(), 1);
  EXPECT_EQ(LastCommands(3), kClosing);
  // The pressed button: moved right by one, shadow gone.
  EXPECT_EQ(host_.text.Row(8), "             Escape");
  // The pressed button starts at column 12 instead of 11.
  EXPECT_EQ(host_.text.At(12, 8).attr, 0x2F);
  EXPECT_EQ(host_.text.Row(9), "");
}

TEST_F(Playback, HangUpInTheMiddleIsReported) {
  Bytes file = Header(2);
  Bytes data = Data(4000);
  file.insert(file.end(), data.begin(), data.end());
  test::SimOptions o;
  o.hangUpAfter = 1500;
  Play(File("HANG.ZVD", file), o);
  ASSERT_EQ(host_.messages.size(), 1u);
  // Only the beginning is compared; the system's own error text follows the device path.
  EXPECT_EQ(host_.messages[0].rfind(" The serial line failed:\r " + sim_->SlavePath() + ": ", 0), 0u)
      << host_.messages[0];
  EXPECT_EQ(sim_->VoiceData().size(), 1500u);
  EXPECT_TRUE(com_.Failed());

  // The next playback reports the dead line at once.
  host_.messages.clear();
  ModemResults found;
  found.ModemFound = true;
  // Called directly, because Play() would make a new modem and open the port again, and the failed
  // state of com_ would be gone.
  PlayZvdOnModem(host_, com_, found, File("AGAIN.ZVD", file), 0);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].rfind(" The serial line failed:", 0), 0u);
}

struct SilenceCase {
  const char* name;
  std::uint8_t compression;
  std::vector<std::string> unanswered;
  // The command as the message shows it, without the space that ends the voice class command on
  // the wire.
  std::string command;
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class Unanswered : public Playback, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(Unanswered, CommandWithoutItsAnswerIsNamed) {
  const SilenceCase& c = GetParam();
  test::SimOptions o;
  o.unanswered = c.unanswered;
  // A header without data is enough, since the set-up fails before a transmission begins.
  Play(File("SILENT.ZVD", Header(c.compression)), o);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0], " The modem did not answer\r " + c.command + "\r within 5 seconds. ");
  EXPECT_EQ(sim_->Transmissions(), 0);
  EXPECT_EQ(LastCommands(3), kClosing);
}

INSTANTIATE_TEST_SUITE_P(Commands, Unanswered,
                         ::testing::Values(SilenceCase{"Transmit", 1, {"AT+VTX"}, "AT+VTX"},
                                           SilenceCase{"VoiceMode", 1, {"AT+FCLASS=8 +VIP "}, "AT+FCLASS=8 +VIP"},
                                           // An unknown compression code asks for a mode the modem refuses.
                                           SilenceCase{"UnknownCompression", 7, {}, "AT+VSM=8"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playback, WithoutAModemNothingHappens) {
  sim_ = std::make_unique<test::SimModem>();
  ASSERT_TRUE(com_.OpenDevice(sim_->SlavePath()));
  // Play() sets ModemFound, so this test opens the port itself and passes default results.
  EXPECT_EQ(PlayZvdOnModem(host_, com_, ModemResults{}, File("A.ZVD", Header(1)), 0), 11);
  EXPECT_TRUE(sim_->Received().empty());
  EXPECT_TRUE(host_.messages.empty());
  for (int y = 1; y <= host_.text.Height(); ++y) EXPECT_EQ(host_.text.Row(y), "");
}

struct BadFileCase {
  const char* name;
  Bytes bytes;  // empty: the file does not exist
  std::string reason;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class BadFile : public Playback, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, IsReportedAndNotPlayed) {
  const BadFileCase& c = GetParam();
  // Both cases use the same name, so the messages differ in their reason alone.
  std::string path = c.bytes.empty() ? dir_ + "/NOPE.ZVD" : File("NOPE.ZVD", c.bytes);
  Play(path);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0], " NOPE.ZVD cannot be read:\r " + c.reason + " ");
  // The modem was reported as found, so the empty record shows that the file is checked before
  // anything is sent.
  EXPECT_TRUE(sim_->Received().empty());
  EXPECT_EQ(host_.text.Row(2), "");
}

INSTANTIATE_TEST_SUITE_P(Files, BadFile,
                         ::testing::Values(BadFileCase{"Missing", {}, "No such file or directory"},
                                           BadFileCase{"TruncatedHeader", {'Z', 'y', 'X', 'E', 'L', 2},
                                                       "it ends inside its header"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varkel::modem
