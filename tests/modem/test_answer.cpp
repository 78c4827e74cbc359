// The answering machine against the simulated modem, in simulated time:
// rings, greeting, beep, message, index, hook, remote access.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "modem/answer.h"
#include "modem/message_index.h"
#include "tests/lib/simulated_clock.h"
#include "tests/modem/sim_modem.h"
#include "tests/modem/voice_bytes.h"

namespace varkel::modem {
namespace {

using test::Bytes;

using test::Data;
using test::Zvd;

// Reads the file byte for byte. A file that cannot be opened gives empty bytes, so a missing
// message or hook output shows up as a failed comparison in the test.
Bytes Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed before this returns and the
// answering machine can read it at once. The folder must exist already.
void Put(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Matches a part of a line, so a test names just the words that matter. Use Count for whole modem
// commands, or std::count for whole log lines.
bool Contains(const std::vector<std::string>& lines, const std::string& what) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; });
}

// Stands in for the program around the answering machine. A test steers it through `stop`, which
// by default never asks for an end, and afterwards checks `log` and `states`.
class Host : public AnswerHost {
 public:
  std::function<bool()> stop = [] { return false; };
  std::vector<std::string> log;
  std::vector<CallState> states;
  bool StopWanted() override { return stop(); }
  void Log(const std::string& line) override { log.push_back(line); }
  void Show(const CallView& view) override {
    // Repeated views of one state are folded together, so `states` holds the transitions in order
    // and a test can compare the whole sequence.
    if (states.empty() || states.back() != view.state) states.push_back(view.state);
  }
};

class Answer : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/varkel-answer-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    settings_.folder = dir_;
    // The first argument of Zvd picks the compression: 2 is played with AT+VSM=3, and the
    // messages' 1 goes with AT+VSM=2. The two differ, so a mix-up would show in the command list.
    Put(dir_ + "/GREETING.ZVD", Zvd(2, greeting_));
  }
  // Some tests call TearDown and SetUp themselves to start each case in an empty folder, so this
  // may run several times in one test.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // One call taken, the modem's answers all in.
  CallOutcome Take(std::vector<test::SimCall> calls) {
    test::SimOptions options;
    options.calls = std::move(calls);
    // The modem must exist before the port opens its slave path. Replacing sim_ also starts the
    // command list, stop count and voice data afresh, while host_ keeps its log and states from
    // call to call.
    sim_ = std::make_unique<test::SimModem>(std::move(options));
    EXPECT_TRUE(com_.OpenDevice(sim_->SlavePath())) << com_.OpenError();
    CallOutcome outcome;
    {
      // The inner block destroys the machine before Settle, so anything it still sends on its way
      // out is also read and answered before a test looks at the modem.
      AnsweringMachine machine(com_, settings_, host_);
      outcome = machine.NextCall();
    }
    sim_->Settle(3000);
    return outcome;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename();
      // The trash folder is not searched, so a message moved there no longer counts. Directory
      // order is unspecified, hence the sort; the names carry date and time, so they sort by age.
      if (name.rfind("MSG-", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<MessageEntry> Index() const { return MessageIndex(dir_).Read(); }
  // A message taken earlier, in the index and not heard.
  void Earlier(const std::string& name, const Bytes& data) {
    // Writes both the file and its index entry, as the two must agree. The entry's `heard` keeps
    // its default, false, which is what makes the message count as waiting.
    Put(dir_ + "/" + name, Zvd(1, data));
    MessageEntry e;
    e.file = name;
    e.compression = "2-Bit-ADPCM";
    std::string error;
    ASSERT_TRUE(MessageIndex(dir_).Append(e, error)) << error;
  }
  std::string Log() const {
    std::string all;
    for (const std::string& line : host_.log) all += line + "\n";
    return all;
  }
  std::size_t Count(const std::string& command) const {
    auto all = sim_->Commands();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), command));
  }

  std::string dir_;
  Bytes greeting_ = Data(3000, 1);
  AnswerSettings settings_;
  Host host_;
  SerialPort com_;
  std::unique_ptr<test::SimModem> sim_;
  // Runs whenever the code under test waits on the clock. It first gives the modem's thread up to
  // 200 short real sleeps to take in every byte the port has sent, then lets Settle pass the
  // simulated time. Without the first step, time could move on while a command was still in the
  // pty. Before the first modem exists there is nothing to wait for. The member stands last
  // because its callback uses sim_ and com_: it is destroyed before them.
  test::SimulatedClock clock_{[this](std::int64_t ms) {
    if (!sim_) return;
    for (int i = 0; i < 200 && sim_->Received().size() < com_.SentCount(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sim_->Settle(ms);
  }};
};

TEST_F(Answer, AWholeCallIsGreetedRecordedIndexedAndTold) {
  const Bytes said = Data(9600, 2);  // four seconds of 2-bit ADPCM
  test::SimCall call;
  call.callerLines = {"TIME = 1830", "DATE = 1231", "NMBR = 5551234"};
  call.message = said;
  // The event sits at the data's size, so it follows the last byte and all 9600 bytes belong to
  // the message. At 2400 bytes a second that is the 4.0 seconds expected below.
  call.messageEvents = {{said.size(), 'q'}};
  settings_.onMessage = "printf '%s\\n' \"$1\" \"$VARKEL_MESSAGE\" \"$VARKEL_CALLER\" \"$VARKEL_SECONDS\" > hook.txt";
  const std::string cwd = std::filesystem::current_path();
  // The hook writes hook.txt to a relative path, so the working directory is the test's folder
  // during the call. It is set back before the first assertion: a failing ASSERT would otherwise
  // leave the process in a folder that TearDown removes.
  std::filesystem::current_path(dir_);
  const CallOutcome outcome = Take({call});
  std::filesystem::current_path(cwd);

  EXPECT_EQ(outcome, CallOutcome::kMessage);
  EXPECT_EQ(sim_->Calls(), std::vector<std::string>{"answered after 4 rings, ended"});
  EXPECT_TRUE(sim_->TouchTones());
  EXPECT_EQ(sim_->VoiceData(), greeting_) << "the greeting arrives whole, DLE undone";
  // The call's dialogue, from the answer on.
  auto commands = sim_->Commands();
  // Skips the set-up commands sent before the call is answered; from here on the order is checked
  // exactly.
  auto from = std::find(commands.begin(), commands.end(), "AT+VLS=2");
  ASSERT_NE(from, commands.end());
  EXPECT_EQ(std::vector<std::string>(from, commands.end()),
            (std::vector<std::string>{"AT+VLS=2", "AT+VSM=3", "AT+VTX", "AT+VTS=[933,0,10]", "AT+VSM=2",
                                      "AT+VSD=15,70", "AT+VRX", "ATH+VSL=0", "AT+FCLASS=0", "AT&F"}));

  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(Slurp(dir_ + "/" + messages[0]), Zvd(1, said)) << "the message is what the caller said";
  const auto index = Index();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].file, messages[0]);
  EXPECT_EQ(index[0].seconds, "4.0");
  EXPECT_EQ(index[0].caller, "5551234");
  EXPECT_EQ(index[0].endedBy, "quiet");
  EXPECT_FALSE(index[0].heard);
  // The time of the call depends on when and where the test runs, so just its length is compared
  // with that of a sample.
  EXPECT_EQ(index[0].time.size(), std::string("2026-12-31T18:30:02+01:00").size());

  const std::string path = dir_ + "/" + messages[0];
  const Bytes hook = Slurp(dir_ + "/hook.txt");
  // The path appears twice because the hook gets it both as its first argument and in
  // VARKEL_MESSAGE.
  EXPECT_EQ(std::string(hook.begin(), hook.end()), path + "\n" + path + "\n5551234\n4.0\n");
  EXPECT_TRUE(Contains(host_.log, "on-message for " + messages[0] + " ended with exit status 0"));
  EXPECT_EQ(host_.states, (std::vector<CallState>{CallState::kWaiting, CallState::kRinging, CallState::kGreeting,
                                                  CallState::kRecording, CallState::kHangingUp}));
}

TEST_F(Answer, TheTollSaverAnswersSoonerWhenMessagesWait) {
  for (const bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "unheard messages" : "none");
    // A fresh folder for each case: the first leaves an unheard message behind, which would make
    // the second answer after 2 rings as well.
    TearDown();
    SetUp();
    if (waiting) Earlier("MSG-20260101-120000.ZVD", Data(100, 3));
    settings_.tollSaver = true;
    test::SimCall call;
    // A busy tone before the first data byte ends the recording at once, as the test is about the
    // rings alone.
    call.messageEvents = {{0, 'b'}};
    Take({call});
    EXPECT_EQ(sim_->Calls()[0], waiting ? "answered after 2 rings, ended" : "answered after 5 rings, ended");
  }
}

TEST_F(Answer, RingsThatStopAreAMissedCallAndTheCountStartsAgain) {
  test::SimCall missed;
  // One ring short of the four at which the machine answers here. Had the count carried over, the
  // next call would be answered at its first ring and not its fourth.
  missed.rings = 3;
  missed.callerLines = {"NMBR = 5550000"};
  test::SimCall next;
  next.startMs = 20000;
  next.messageEvents = {{0, 'b'}};
  // One NextCall covers both calls: a missed call is logged and the wait goes on until a call is
  // answered.
  Take({missed, next});
  EXPECT_EQ(sim_->Calls(), (std::vector<std::string>{"missed after 3 rings", "answered after 4 rings, ended"}));
  EXPECT_TRUE(Contains(host_.log, "missed call after 3 rings from 5550000"));
}

TEST_F(Answer, ToneDuringTheGreetingHangsUpWithoutAMessage) {
  struct Case {
    const char* tone;
    const char* logged;
  } cases[] = {{"b", "the caller hung up during the greeting (busy tone)"},
               {"d", "the caller hung up during the greeting (dial tone)"},
               {"c", "fax calling tone: hung up"},
               {"e", "data calling tone: hung up"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tone);
    host_.log.clear();
    test::SimCall call;
    // The tone comes after 500 of the greeting's 3000 bytes, well before its end.
    call.playTones = {{0, 500, c.tone}};
    // The caller has four seconds to say, so a machine that recorded after all would have
    // something to keep and the checks below would fail.
    call.message = Data(9600, 4);
    EXPECT_EQ(Take({call}), CallOutcome::kNoMessage);
    EXPECT_TRUE(Contains(host_.log, c.logged));
    EXPECT_EQ(sim_->Stops(), 1) << "the greeting stops at once";
    EXPECT_EQ(Count("AT+VRX"), 0u);
    EXPECT_EQ(Count("AT+VTS=[933,0,10]"), 0u);
    EXPECT_EQ(sim_->Commands().back(), "AT&F");
    EXPECT_TRUE(Messages().empty());
  }
}

TEST_F(Answer, HowAMessageEndsDecidesWhatIsKept) {
  struct Case {
    const char* name;
    std::size_t bytes;
    char event;
    int maxSeconds;
    const char* endedBy;  // null: not kept
    std::size_t kept;
  } cases[] = {
      {"quiet", 7200, 'q', 120, "quiet", 7200},
      {"silence", 7200, 's', 120, "silence", 7200},
      {"dial tone", 7200, 'd', 120, "dial", 7200},
      {"the caller's #", 7200, '#', 120, "key", 7200},
      {"the limit", 24000, 0, 3, "limit", 7200},
      {"under --min-seconds", 2400, 'b', 120, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    host_.log.clear();
    settings_.maxSeconds = c.maxSeconds;
    test::SimCall call;
    call.message = Data(c.bytes, 5);
    if (c.event != 0) call.messageEvents = {{c.bytes, c.event}};
    EXPECT_EQ(Take({call}), c.endedBy ? CallOutcome::kMessage : CallOutcome::kNoMessage) << Log();
    if (c.endedBy == nullptr) {
      EXPECT_TRUE(Messages().empty());
      EXPECT_TRUE(Index().empty());
      EXPECT_TRUE(Contains(host_.log, "message of 1.0 s, ended by busy, shorter than 2 s: not kept"));
      continue;
    }
    ASSERT_EQ(Messages().size(), 1u);
    const Bytes file = Slurp(dir_ + "/" + Messages()[0]);
    // A message file is a 16-byte header followed by the voice data.
    EXPECT_EQ(file.size(), 16 + c.kept);
    ASSERT_EQ(Index().size(), 1u);
    EXPECT_EQ(Index()[0].endedBy, c.endedBy);
    EXPECT_EQ(Index()[0].caller, std::nullopt);
  }
}

TEST_F(Answer, TheOwnersStopDuringAMessageKeepsIt) {
  test::SimCall call;
  call.message = Data(24000, 6);  // more than is taken before the stop
  // Stop once the recording has run five simulated seconds.
  std::int64_t recordingFrom = -1;
  // The five seconds count from the first query made in the recording state, so the rings and the
  // greeting do not use them up. The caller has 24000 bytes, 10 s, to say, so the stop comes about
  // halfway.
  host_.stop = [&] {
    if (host_.states.empty() || host_.states.back() != CallState::kRecording) return false;
    if (recordingFrom < 0) recordingFrom = clock_.Milliseconds();
    return clock_.Milliseconds() - recordingFrom >= 5000;
  };
  EXPECT_EQ(Take({call}), CallOutcome::kMessage);
  ASSERT_EQ(Index().size(), 1u);
  EXPECT_EQ(Index()[0].endedBy, "stop");
  EXPECT_EQ(sim_->Commands().back(), "AT&F");
}

TEST_F(Answer, TheRightCodePlaysTheUnheardMessagesToTheirOwner) {
  const Bytes first = Data(2000, 7), second = Data(1500, 8);
  Earlier("MSG-20260101-120000.ZVD", first);
  Earlier("MSG-20260102-120000.ZVD", second);
  settings_.remoteCode = "1234";
  test::SimCall call;
  // Transmission 0 is the greeting and 1 the first message; beeps are made with AT+VTS and do not
  // count as transmissions. The code arrives after 200 bytes of the greeting, the 7 after 300
  // bytes of the message.
  call.playTones = {{0, 200, "1234"}, {1, 300, "7"}};
  Take({call});

  EXPECT_TRUE(Contains(host_.log, "remote code right"));
  for (const std::string& line : host_.log) EXPECT_EQ(line.find("1234"), std::string::npos) << "keys never logged";
  // The greeting stopped by the code, the first message by its 7, the second whole.
  const Bytes voice = sim_->VoiceData();
  // Guards the iterator arithmetic below, which would leave the vector if less than the second
  // message had arrived.
  ASSERT_GE(voice.size(), second.size());
  EXPECT_EQ(Bytes(voice.end() - static_cast<std::ptrdiff_t>(second.size()), voice.end()), second);
  // Played whole, the three would make 3000 + 2000 + 1500 = 6500 bytes. Staying under 5000 with
  // the second message complete shows that the greeting and the first were cut short.
  EXPECT_LT(voice.size(), greeting_.size() + first.size());
  EXPECT_EQ(sim_->Stops(), 2);
  EXPECT_EQ(Count("AT+VSM=2"), 2u) << "each message with its own compression";
  EXPECT_EQ(Count("AT+VTS=[933,0,3]"), 3u) << "a short beep, and two at the end";
  EXPECT_EQ(Count("AT+VRX"), 0u);

  EXPECT_TRUE(std::filesystem::exists(dir_ + "/trash/MSG-20260101-120000.ZVD")) << "7 keeps it in the trash";
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/MSG-20260101-120000.ZVD"));
  const auto index = Index();
  ASSERT_EQ(index.size(), 2u);
  // Moving a message to the trash keeps its index entry and its place; the entry's file name gains
  // the folder.
  EXPECT_EQ(index[0].file, "trash/MSG-20260101-120000.ZVD");
  EXPECT_TRUE(index[0].heard);
  EXPECT_EQ(index[1].file, "MSG-20260102-120000.ZVD");
  EXPECT_TRUE(index[1].heard);
}

TEST_F(Answer, ThreeWrongCodesHangUp) {
  Earlier("MSG-20260101-120000.ZVD", Data(100, 9));
  settings_.remoteCode = "1234";
  test::SimCall call;
  // All three codes fall within transmission 0, so a wrong code must let the greeting play on; the
  // third still comes long before its 3000 bytes are over.
  call.playTones = {{0, 100, "1111"}, {0, 400, "2222"}, {0, 800, "3333"}};
  call.message = Data(9600, 10);
  EXPECT_EQ(Take({call}), CallOutcome::kNoMessage);
  EXPECT_EQ(std::count(host_.log.begin(), host_.log.end(), "remote code wrong"), 3);
  EXPECT_TRUE(Contains(host_.log, "three wrong codes: hung up"));
  EXPECT_EQ(Count("AT+VRX"), 0u);
  EXPECT_FALSE(Index()[0].heard);
}

TEST(MessageIndex, CallerTextStaysDataInTheIndex) {
  // Holds what a shell or a JSON reader might act on: quotes, command substitution, a backslash, a
  // control character and a lone byte above 0x7F.
  const std::string nasty = "\"$(touch pwned)\"; `id` \\ \x01\xE9 end";
  MessageEntry e;
  e.file = "MSG-20261231-183002.ZVD";
  e.caller = nasty;
  const std::string line = IndexLine(e);
  EXPECT_EQ(line,
            "{\"file\":\"MSG-20261231-183002.ZVD\",\"time\":\"\",\"seconds\":0.0,\"compression\":\"\","
            "\"caller\":\"\\\"$(touch pwned)\\\"; `id` \\\\ \\u0001\\u00e9 end\",\"ended_by\":\"\",\"heard\":false}\n");
  // IndexLine ends its line with a newline, and the parser is given the line without it.
  const auto back = ParseIndexLine(line.substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->caller, nasty);
  for (const char* other : {"", "{}", "not json", "{\"file\":1}", "{\"file\":\"x\"", "{\"file\":\"\\u1234\"}"})
    EXPECT_FALSE(ParseIndexLine(other)) << other;
}

// A name in UTF-8 stays readable; a byte that is no part of a whole UTF-8
// sequence is escaped as Latin-1. Either way the line reads back as it came.
TEST(MessageIndex, CallerNamesInUtf8StayAndOtherBytesAreEscaped) {
  const struct {
    std::string caller, json;
  } cases[] = {
      {"J\xC3\xBCrgen M\xC3\xBCller", "J\xC3\xBCrgen M\xC3\xBCller"},
      {"\xE2\x82\xAC \xF0\x9F\x93\x9E", "\xE2\x82\xAC \xF0\x9F\x93\x9E"},
      {"M\xFCller", "M\\u00fcller"},                    // Latin-1
      {"cut \xC3", "cut \\u00c3"},                      // a sequence cut short
      {"\xC0\xAF", "\\u00c0\\u00af"},                 // an overlong form
      {"\xED\xA0\x80", "\\u00ed\\u00a0\\u0080"},     // a surrogate
  };
  for (const auto& c : cases) {
    MessageEntry e;
    e.file = "M.ZVD";
    e.caller = c.caller;
    const std::string line = IndexLine(e);
    EXPECT_NE(line.find("\"caller\":\"" + c.json + "\""), std::string::npos) << line;
    const auto back = ParseIndexLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->caller, c.caller);
  }
}

TEST(MessageFileName, IsTheLocalTimeOfTheAnswer) {
  // The zone is state of the whole process, and tzset makes the C library take up the new value
  // before the conversions.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(MessageFileName(1798741802, 0), "MSG-20261231-183002.ZVD");
  // The second argument numbers names within the same second: 0 adds nothing, 1 gives the suffix
  // -2.
  EXPECT_EQ(MessageFileName(1798741802, 1), "MSG-20261231-183002-2.ZVD");
  EXPECT_EQ(IsoLocalTime(1798741802), "2026-12-31T18:30:02+00:00");
  // POSIX zone strings count hours west of Greenwich as positive, so CET-1 is one hour east:
  // 18:30:02 becomes 19:30:02+01:00.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(IsoLocalTime(1798741802), "2026-12-31T19:30:02+01:00");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace varkel::modem
