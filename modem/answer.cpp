/*
 * Answers calls on a voice modem, plays a greeting, and then either records a message or lets the
 * owner hear the waiting ones by touch tone. NextCall sets the modem up, counts rings and hands
 * over to TakeCall, which goes on to Record or RemoteAccess. The playing and waiting methods share
 * the decoder state dle_, tone_, paused_ and stopPlay_; Play resets it before sending data, and
 * tone_ stays readable afterwards. The message index decides the toll saver's ring count and is
 * updated after recording and remote listening. Programs started for kept messages run alongside,
 * are polled between calls and awaited in the destructor.
 */
#include "modem/answer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/zvd.h"
#include "modem/dialogue.h"
#include "modem/modem.h"
#include "modem/modem_clock.h"
#include "modem/modem_play.h"
#include "modem/modem_record.h"
#include "platform/files.h"

namespace varkel::modem {
namespace {

constexpr std::uint8_t kDle = 0x10, kXon = 0x11, kXoff = 0x13;
// Play closes its data with this when the file has run out, and with kStopData when a key, a tone
// or the owner cut it short.
constexpr std::string_view kEndData = "\x10\x03";
constexpr std::string_view kStopData = "\x10\x14";
// Rings that stop for this long: the caller has given up.
constexpr int kRingGapMs = 10000;
// After a message played to its owner, a key is awaited this long.
constexpr int kKeyWaitMs = 5000;
// The third wrong code stops the greeting and the call is hung up.
constexpr int kWrongCodes = 3;
constexpr int kBeepTenths = 10;
constexpr int kShortBeepTenths = 3;
// Play looks for keys, tones and pauses between pieces of this size. A doubled DLE at the end can
// make a piece 65 bytes long.
constexpr std::size_t kChunk = 64;
// While it plays, the modem is sent a quarter of a second ahead.
constexpr std::int64_t kLeadParts = 4;

// Case matters: capital A to D are keys, while the modem's small b, c, d and e report tones.
bool IsKey(char c) {
  return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D');
}

// Outside text made safe for a log line or a screen.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) out += static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F ? c : '?';
  return out;
}

// The word for the log and the index. `key` tells the caller's # from the owner's stop, since both
// end the recording as kStopped. Event codes not listed count as a hangup.
std::string EndedBy(const RecordResult& r, bool key) {
  switch (r.outcome) {
    case RecordOutcome::kLimit: return "limit";
    case RecordOutcome::kModemEvent:
      switch (r.event) {
        case 'q': return "quiet";
        case 's': return "silence";
        case 'b': return "busy";
        case 'd': return "dial";
        default: return "hangup";
      }
    case RecordOutcome::kStopped: return key ? "key" : "stop";
    case RecordOutcome::kWriteFailed: return "disk";
    default: return "hangup";
  }
}

// The recording's watcher: the owner's stop, `#` from the caller, the seconds.
class MessageHost : public RecordHost {
 public:
  // Holds references to the host and the view, so both must outlive it; Record keeps it on its
  // stack for one recording.
  MessageHost(AnswerHost& host, CallView& view, std::uint8_t compression,
              std::function<void()> show)
      : host_(host), view_(view), compression_(compression), show_(std::move(show)) {}
  // Once # has come, key_ stays set, so the wish to stop holds however often it is asked.
  bool StopWanted() override { return key_ || host_.StopWanted(); }
  void Progress(std::uint64_t bytes) override {
    const std::string seconds = SecondsText(bytes, compression_);
    // Redraws only when the shown text changes, not on each report of bytes.
    if (seconds != view_.seconds) {
      view_.seconds = seconds;
      show_();
    }
  }
  void Event(char code) override {
    if (code == '#') key_ = true;
  }
  bool Key() const { return key_; }

 private:
  AnswerHost& host_;
  CallView& view_;
  std::uint8_t compression_;
  std::function<void()> show_;
  bool key_ = false;
};

}  // namespace

// With the toll saver, 2 rings mean that unheard messages wait and 5 that none do: an owner who
// hears a third ring can hang up before the call is answered. NextCall asks again at each ring, so
// the index as it then stands counts.
int RingsToAnswer(const AnswerSettings& settings, const MessageIndex& index) {
  if (!settings.tollSaver) return settings.rings;
  return index.Unheard().empty() ? 5 : 2;
}

namespace {

std::string LocalTimeText(std::int64_t unixSeconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

// `taken` is the number of names already tried: 0 gives MSG-20300102-030405.ZVD, 1 the same with
// -2 before the extension, 2 with -3.
std::string MessageFileName(std::int64_t unixSeconds, int taken) {
  std::string out = LocalTimeText(unixSeconds, "MSG-%Y%m%d-%H%M%S");
  if (taken > 0) out += "-" + std::to_string(taken + 1);
  return out + ".ZVD";
}

std::string IsoLocalTime(std::int64_t unixSeconds) {
  std::string out = LocalTimeText(unixSeconds, "%Y-%m-%dT%H:%M:%S%z");
  out.insert(out.size() - 2, ":");  // +0100 -> +01:00
  return out;
}

// index_ takes its folder from the member settings_, because the parameter has been moved from.
// That needs settings_ to be declared before index_ in the class.
AnsweringMachine::AnsweringMachine(SerialPort& com, AnswerSettings settings, AnswerHost& host)
    : com_(com), settings_(std::move(settings)), host_(host), index_(settings_.folder) {}

// Waits for the programs still running, so destruction can last as long as they do; the host must
// still be alive to take the log lines.
AnsweringMachine::~AnsweringMachine() {
  for (Hook& hook : hooks_) {
    const int code = hook.child.Wait();
    host_.Log("on-message for " + hook.file + " ended with exit status " + std::to_string(code));
  }
}

void AnsweringMachine::ShowState(CallState state) {
  view_.state = state;
  host_.Show(view_);
}

// Number, then name, with a space only when both are there. This is for the log and the screen;
// number_ and name_ keep the text as it came for the index.
std::string AnsweringMachine::CallerForLog() const {
  std::string caller = number_;
  if (!name_.empty()) caller += (caller.empty() ? "" : " ") + name_;
  return Printable(caller);
}

// Sends one command at a time and clears the receive ring after each answer, so that leftovers are
// not taken for the next one. The first command without its answer ends the setup, and `failed`
// gets its name for the log.
bool AnsweringMachine::Prepare(std::string& failed) {
  com_.ClearReceive();
  const DialogueStep steps[] = {
      EchoOffStep(),
      {"AT+FCLASS=8", "OK", 300, true},
      {"ATS39.6=1", "OK", 300, true},  // touch tones reported once off-hook
      {"AT+VSD=" + std::to_string(settings_.silenceSensitivity) + "," + std::to_string(settings_.silenceTime), "OK",
       300, true},
  };
  std::string got;
  for (const DialogueStep& step : steps) {
    if (AwaitAnswer(com_, step, got) != AnswerOutcome::kAnswered) {
      failed = CommandName(step.command);
      return false;
    }
    com_.ClearReceive();
  }
  return true;
}

// erase hands back the following entry, so the iterator moves on only when nothing was erased;
// otherwise a program would be skipped.
void AnsweringMachine::ReapHooks() {
  for (auto it = hooks_.begin(); it != hooks_.end();) {
    if (auto code = it->child.Poll()) {
      host_.Log("on-message for " + it->file + " ended with exit status " + std::to_string(*code));
      it = hooks_.erase(it);
    } else {
      ++it;
    }
  }
}

// Returns for the owner's stop, a lost modem or the outcome of one answered call. A missed call is
// logged and the waiting goes on. The setup is repeated on each entry.
CallOutcome AnsweringMachine::NextCall() {
  std::string failed;
  if (!Prepare(failed)) {
    host_.Log(com_.Failed() ? com_.Failure() : "the modem did not answer " + failed);
    return CallOutcome::kModemLost;
  }
  view_.rings = 0;
  view_.caller.clear();
  view_.seconds.clear();
  number_.clear();
  name_.clear();
  ShowState(CallState::kWaiting);
  std::int64_t lastRing = 0;
  for (;;) {
    ReapHooks();
    if (host_.StopWanted()) return CallOutcome::kStopped;
    if (com_.Failed()) {
      host_.Log(com_.Failure());
      return CallOutcome::kModemLost;
    }
    // Between the owner's looks it sleeps in poll.
    int wait = std::max(1, host_.WakeMs());
    // While it rings, the wait is cut to what is left of the gap. With the last ring at 50000 and
    // the clock at 57000, 3000 ms are left, so a wake time of 5000 becomes 3000 and the missed
    // call is noticed on time.
    if (view_.rings > 0) {
      const std::int64_t gapLeft = lastRing + kRingGapMs - ClockMilliseconds();
      if (gapLeft <= 0) {
        std::string caller = CallerForLog();
        host_.Log("missed call after " + std::to_string(view_.rings) + " rings" +
                  (caller.empty() ? "" : " from " + caller));
        // The count and the caller's details go together, or the next call would start with rings
        // and a number that belong to this one.
        view_.rings = 0;
        view_.caller.clear();
        number_.clear();
        name_.clear();
        ShowState(CallState::kWaiting);
        continue;
      }
      wait = static_cast<int>(std::min<std::int64_t>(wait, gapLeft));
    }
    // A wait that runs out goes back to the top, where programs, the owner's stop, the line and
    // the ring gap are looked at again.
    if (!com_.WaitForByte(wait)) continue;
    std::optional<std::string> line = ReadWholeLine(com_, DeadlineIn(1000));
    if (!line) continue;
    if (*line == "RING") {
      // Only RING moves this time on; the caller's lines do not lengthen the gap.
      lastRing = ClockMilliseconds();
      ++view_.rings;
      host_.Log("ring " + std::to_string(view_.rings));
      ShowState(CallState::kRinging);
      if (view_.rings >= RingsToAnswer(settings_, index_)) return TakeCall();
      continue;
    }
    // The caller's lines: "NMBR = 5551234", "NAME = ..."; TIME and DATE too.
    const std::size_t eq = line->find(" = ");
    if (eq == std::string::npos) continue;
    // In "NMBR = 5551234" the separator is found at 4, so the key is the first four characters and
    // the value starts at 7.
    const std::string key = line->substr(0, eq), value = line->substr(eq + 3);
    if (key == "NMBR") number_ = value;
    else if (key == "NAME") name_ = value;
    else continue;
    view_.caller = CallerForLog();
    host_.Show(view_);
  }
}

// Decodes what has arrived without waiting. A code is DLE plus one byte, and the pair may be split
// between two reads, so dle_ lives in the object. XON and XOFF count only outside such a pair.
// `onKey` may be empty; when it returns true, stopPlay_ ends the playing.
void AnsweringMachine::TakeIncoming(const std::function<bool(char)>& onKey) {
  while (com_.ByteAvailable()) {
    const std::uint8_t b = com_.ReadByte();
    if (dle_) {
      dle_ = false;
      const char code = static_cast<char>(b);
      if (IsKey(code)) {
        if (onKey && onKey(code)) stopPlay_ = true;
      } else if (code == 'b' || code == 'd' || code == 'c' || code == 'e') {
        // The first tone is kept and later ones are ignored. TakeCall logs b as busy, d as dial, c
        // as fax and e as data.
        if (tone_ == 0) tone_ = code;
      }
    } else if (b == kDle) {
      dle_ = true;
    } else if (b == kXoff) {
      paused_ = true;
    } else if (b == kXon) {
      paused_ = false;
    }
  }
}

// Waits for a line that is exactly VCON, within kAnswerBoundMs. Codes are taken out of the text;
// keys among them are dropped, but a tone is still noted, so Play can report a caller who went
// away at the very end. It returns at the line's first end character, and Play clears the rest.
bool AnsweringMachine::AwaitVcon() {
  // The text is looked for among the codes the modem may still send.
  const std::int64_t deadline = DeadlineIn(kAnswerBoundMs);
  std::string text;
  while (!Passed(deadline) && !com_.Failed()) {
    if (!com_.WaitForByte(20)) continue;
    const std::uint8_t b = com_.ReadByte();
    if (dle_) {
      dle_ = false;
      if (b == 'b' || b == 'd' || b == 'c' || b == 'e') {
        if (tone_ == 0) tone_ = static_cast<char>(b);
      }
      continue;
    }
    if (b == kDle) {
      dle_ = true;
      continue;
    }
    if (b == '\r' || b == '\n') {
      if (text == "VCON") return true;
      text.clear();
    } else if (b >= 0x20) {
      text += static_cast<char>(b);
    }
  }
  return false;
}

// Reads the header before it sends the modem anything, so an unreadable file returns with the
// modem still in its former state and the caller can go on to the beep. Then it sets the
// compression, starts the transmission, sends the paced data, ends it and waits for VCON.
AnsweringMachine::PlayEnd AnsweringMachine::Play(const std::string& path, const std::function<bool(char)>& onKey) {
  std::error_code ec;
  File file = File::OpenRead(path, ec);
  std::array<std::uint8_t, ZvdHeader::kSize> raw{};
  if (!ec && file.Read(raw.data(), raw.size(), ec) != raw.size()) ec = std::make_error_code(std::errc::io_error);
  if (ec) return PlayEnd::kUnreadable;
  std::string got;
  const std::uint8_t compression = ZvdHeader::From(raw).Compression();
  if (AwaitAnswer(com_, CompressionStep(compression), got) != AnswerOutcome::kAnswered) return PlayEnd::kFailed;
  com_.ClearReceive();
  if (AwaitAnswer(com_, TransmitStep(), got) != AnswerOutcome::kAnswered) return PlayEnd::kFailed;
  // Cleared only after the modem is ready for data, so a key or tone from an earlier playing
  // cannot stop this one.
  dle_ = paused_ = stopPlay_ = false;
  tone_ = 0;

  auto interrupted = [&] { return stopPlay_ || tone_ != 0 || host_.StopWanted(); };
  // The data goes out at the rate the modem plays it, a little ahead: a key
  // or a tone of the caller then stops the playing at once, not after all
  // the modem has taken in.
  const std::int64_t rate = std::max<std::int64_t>(RecordRate(compression), 1200);
  const std::int64_t started = ClockMilliseconds();
  std::int64_t sent = 0;
  std::uint8_t block[1024];
  bool readFailed = false;
  while (!interrupted()) {
    const std::size_t n = file.Read(block, sizeof block, ec);
    // A read error leaves the loop but not the method: the modem is still taking data and must get
    // its end mark and answer VCON first.
    if (ec) readFailed = true;
    if (n == 0 || ec) break;
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
      out += static_cast<char>(block[i]);
      // A data byte of 0x10 goes out twice, since a single one would start a code. Both are added
      // before the size is tested, so a pair is never split between two pieces.
      if (block[i] == kDle) out += static_cast<char>(kDle);
      if (out.size() < kChunk && i + 1 < n) continue;
      if (!com_.SendBytes(out)) return PlayEnd::kFailed;
      sent += static_cast<std::int64_t>(out.size());
      out.clear();
      TakeIncoming(onKey);
      for (;;) {
        // At a rate of 2400, after 500 ms 1200 bytes count as played; with 1900 sent, 700 are
        // ahead, more than the 600 allowed, so it waits. That would be 291 ms, cut to 50 so that
        // the owner's stop is seen soon. An arriving byte is decoded at once, and the loop then
        // works out the lead anew.
        const std::int64_t ahead = sent - rate * (ClockMilliseconds() - started) / 1000;
        if (ahead <= rate / kLeadParts || interrupted() || com_.Failed()) break;
        if (com_.WaitForByte(static_cast<int>(std::clamp<std::int64_t>(ahead * 1000 / rate, 1, 50))))
          TakeIncoming(onKey);
      }
      // The modem asked for a pause: nothing goes out until it lets go.
      const std::int64_t pauseEnd = DeadlineIn(kPauseBoundMs);
      while (paused_ && !interrupted()) {
        if (Passed(pauseEnd) || com_.Failed()) return PlayEnd::kFailed;
        if (com_.WaitForByte(20)) TakeIncoming(onKey);
      }
      // Leaves only the loop over the block; the outer loop's condition then ends the reading.
      if (interrupted()) break;
    }
  }
  // Taken once, so the end mark sent and the result returned agree even if the owner asks for a
  // stop in between.
  const bool stopped = interrupted();
  if (!stopped) ModemDelay(100);
  if (!com_.SendBytes(stopped ? kStopData : kEndData)) return PlayEnd::kFailed;
  if (!AwaitVcon()) return PlayEnd::kFailed;
  com_.ClearReceive();
  // The tones are tested before `stopped`, because a tone also interrupts: the other way round, a
  // caller who hung up would pass for a key.
  if (tone_ == 'b' || tone_ == 'd') return PlayEnd::kCallerGone;
  if (tone_ == 'c' || tone_ == 'e') return PlayEnd::kMachine;
  if (stopped) return PlayEnd::kStopped;
  return readFailed ? PlayEnd::kUnreadable : PlayEnd::kDone;
}

// Ten tenths give AT+VTS=[933,0,10]. False means that no OK came; RemoteAccess goes on regardless,
// while TakeCall gives the call up.
bool AnsweringMachine::Tone(int tenths) {
  std::string got;
  const DialogueStep beep{"AT+VTS=[933,0," + std::to_string(tenths) + "]", "OK", 300, true};
  const bool ok = AwaitAnswer(com_, beep, got) == AnswerOutcome::kAnswered;
  com_.ClearReceive();
  return ok;
}

// Gives true and the first key, whichever it is, or false with `key` 0 on timeout, stop, failure
// or a tone. Since tone_ is not reset here, a tone noted earlier ends the wait at once.
bool AnsweringMachine::WaitForKey(int ms, char& key) {
  key = 0;
  const std::int64_t deadline = DeadlineIn(ms);
  while (!Passed(deadline) && !com_.Failed() && !host_.StopWanted() && tone_ == 0) {
    if (!com_.WaitForByte(20)) continue;
    TakeIncoming([&](char k) {
      if (key == 0) key = k;
      return true;
    });
    if (key != 0) return true;
  }
  return false;
}

void AnsweringMachine::HangUp() {
  // Shown first, then the modem is told to leave voice mode, unless the line has failed and could
  // not carry the command.
  ShowState(CallState::kHangingUp);
  if (!com_.Failed()) LeaveVoiceMode(com_);
}

void AnsweringMachine::RemoteAccess() {
  ShowState(CallState::kRemote);
  Tone(kShortBeepTenths);
  // A copy of the list, so marking messages as heard in the index does not disturb the loop.
  // Returning early leaves the hanging up to TakeCall.
  const std::vector<MessageEntry> unheard = index_.Unheard();
  bool end = false;
  for (const MessageEntry& entry : unheard) {
    if (end) break;
    for (bool again = true; again;) {
      again = false;
      char key = 0;
      // 1 plays again, 7 moves to the trash, 9 goes on and * ends; other keys do not interrupt the
      // message.
      const PlayEnd played = Play(settings_.folder + "/" + entry.file, [&](char k) {
        if (k != '1' && k != '7' && k != '9' && k != '*') return false;
        key = k;
        return true;
      });
      // Leaves before the index is changed, so a message cut off by a hangup or a stop is still
      // unheard next time.
      if (played == PlayEnd::kCallerGone || played == PlayEnd::kMachine || played == PlayEnd::kFailed ||
          host_.StopWanted())
        return;
      // A key pressed while the message played is used as it is. With none in the waiting time,
      // the message counts as heard and the next one follows.
      if (key == 0) WaitForKey(kKeyWaitMs, key);
      if (tone_ != 0) return;
      std::string error;
      if (key == '7') {
        // Never removed outright: the trash keeps it.
        const std::string trash = settings_.folder + "/trash";
        std::error_code ec;
        std::filesystem::create_directories(trash, ec);
        // The file moves first and the index follows only on success, so the entry never points
        // into the trash for a file still outside it. If the move fails, the entry stays unheard.
        if (!ec) std::filesystem::rename(settings_.folder + "/" + entry.file, trash + "/" + entry.file, ec);
        if (ec) {
          host_.Log(entry.file + " cannot be moved to the trash: " + ec.message());
        } else {
          host_.Log(entry.file + " moved to the trash");
          if (!index_.Change(entry.file, [](MessageEntry& e) {
                e.heard = true;
                e.file = "trash/" + e.file;
              }, error))
            host_.Log(error);
        }
        break;
      }
      if (!index_.Change(entry.file, [](MessageEntry& e) { e.heard = true; }, error)) host_.Log(error);
      if (key == '1') again = true;
      // Takes effect at the next message, after this one has been marked as heard.
      if (key == '*') end = true;
    }
  }
  Tone(kShortBeepTenths);
  Tone(kShortBeepTenths);
}

void AnsweringMachine::RunHook(const std::string& path, const MessageEntry& entry) {
  if (settings_.onMessage.empty()) return;
  StartOptions options;
  options.StdIn = "/dev/null";
  // The caller's text is data: it reaches the command only through the
  // environment, never through the command's words.
  options.Environment = {"VARKEL_MESSAGE=" + path, "VARKEL_SECONDS=" + entry.seconds,
                         entry.caller ? "VARKEL_CALLER=" + *entry.caller : std::string("VARKEL_CALLER")};
  // After -c and the command, the shell takes "zvdanswer" as $0 and the path as $1, so the command
  // can use "$1" for the file.
  ChildProcess child = StartProgram("/bin/sh", {"-c", settings_.onMessage, "zvdanswer", path}, options);
  if (child.DosError() != kDosOk) {
    host_.Log("on-message cannot be started: " + std::string(std::strerror(child.Errno())));
    return;
  }
  // Not waited for here: the next call can be taken while the program runs, and ReapHooks logs its
  // exit status later.
  hooks_.push_back({entry.file, std::move(child)});
}

CallOutcome AnsweringMachine::Record(std::int64_t answeredAt) {
  int taken = 0;
  std::string name;
  // Tries the plain name, then -2, -3 and so on until none is found in the folder, so two messages
  // of the same second do not share a file.
  do {
    name = MessageFileName(answeredAt, taken++);
  } while (ResolvePath(settings_.folder + "/" + name));
  const std::string path = settings_.folder + "/" + name;

  RecordSettings rs;
  rs.compression = settings_.compression;
  rs.device = 2;
  rs.silenceSensitivity = settings_.silenceSensitivity;
  rs.silenceTime = settings_.silenceTime;
  // Widened before multiplying: 60 s at a rate of 2400 gives a limit of 144000 bytes.
  rs.maxBytes = static_cast<std::uint64_t>(settings_.maxSeconds) * RecordRate(settings_.compression);
  rs.inCall = true;
  view_.seconds = "0.0";
  ShowState(CallState::kRecording);
  MessageHost watcher(host_, view_, settings_.compression, [this] { host_.Show(view_); });
  const RecordResult r = RecordZvdOnModem(com_, rs, path, watcher, TargetNames::kLiteral);
  ShowState(CallState::kHangingUp);
  const std::string report = ReportRecording(r, com_.Device(), path).line;
  if (!r.kept) {
    host_.Log(report.empty() ? "no message" : report);
    return com_.Failed() ? CallOutcome::kModemLost : CallOutcome::kNoMessage;
  }
  // A full disk or a line that failed: what came is kept, and the log says why it ended.
  if (!report.empty()) host_.Log(report);
  MessageEntry entry;
  entry.file = name;
  entry.time = IsoLocalTime(answeredAt);
  entry.seconds = SecondsText(r.bytes, settings_.compression);
  entry.compression = std::string(ZvdCompressionName(settings_.compression));
  // Left unset when the modem gave neither number nor name, so that an unknown caller differs from
  // an empty one.
  if (!number_.empty() || !name_.empty()) entry.caller = number_ + (number_.empty() || name_.empty() ? "" : " ") + name_;
  entry.endedBy = EndedBy(r, watcher.Key());
  // With a minimum of 2 s at a rate of 2400, a file under 4800 bytes is removed and neither
  // indexed nor passed to the program; exactly 4800 is kept.
  if (r.bytes < static_cast<std::uint64_t>(settings_.minSeconds) * RecordRate(settings_.compression)) {
    std::error_code ec;
    RemoveFile(path, ec);
    host_.Log("message of " + entry.seconds + " s, ended by " + entry.endedBy + ", shorter than " +
              std::to_string(settings_.minSeconds) + " s: not kept");
    return CallOutcome::kNoMessage;
  }
  host_.Log("message " + name + " kept: " + entry.seconds + " s, ended by " + entry.endedBy);
  std::string error;
  // Before the program starts, so that it can find the message in the index. A failure here is
  // logged, but the file stays and the program still runs.
  if (!index_.Append(entry, error)) host_.Log(error);
  view_.lastKept = name;
  host_.Show(view_);
  RunHook(path, entry);
  return CallOutcome::kMessage;
}

CallOutcome AnsweringMachine::TakeCall() {
  // Taken before the greeting, so the message's name and time tell when the call was answered, not
  // when the recording began.
  const std::int64_t answeredAt = static_cast<std::int64_t>(std::time(nullptr));
  const std::string caller = CallerForLog();
  host_.Log("answering after " + std::to_string(view_.rings) + " rings" + (caller.empty() ? "" : " from " + caller));
  std::string got;
  if (AwaitAnswer(com_, {"AT+VLS=2", "VCON", 300, true}, got) != AnswerOutcome::kAnswered) {
    host_.Log(com_.Failed() ? com_.Failure() : "the modem did not answer AT+VLS=2");
    HangUp();
    return CallOutcome::kModemLost;
  }
  com_.ClearReceive();

  ShowState(CallState::kGreeting);
  std::string greeting = settings_.greeting;
  // A greeting set by the owner is used as given; otherwise GREETING.ZVD is looked up in the
  // message folder, and an empty path means the beep alone.
  if (greeting.empty()) greeting = ResolvePath(settings_.folder + "/GREETING.ZVD").value_or("");
  // Keys keyed during the greeting: the remote code, or wrong ones.
  std::string keyed;
  int wrong = 0;
  bool remote = false;
  // Compares in blocks as long as the code, not in a sliding window. With the code 1234, the keys
  // 9 1 2 3 4 make 9123, one wrong code, and leave the 4 as the start of the next try. Returning
  // true stops the greeting; without a code set, keys do nothing.
  auto onKey = [&](char k) {
    if (settings_.remoteCode.empty()) return false;
    keyed += k;
    if (keyed.size() < settings_.remoteCode.size()) return false;
    if (keyed == settings_.remoteCode) {
      remote = true;
      return true;
    }
    keyed.clear();
    ++wrong;
    host_.Log("remote code wrong");
    return wrong >= kWrongCodes;
  };
  PlayEnd played = PlayEnd::kDone;
  if (greeting.empty()) {
    host_.Log("no greeting (GREETING.ZVD) in " + settings_.folder + ": the beep alone");
  } else {
    played = Play(greeting, onKey);
    if (played == PlayEnd::kUnreadable) host_.Log(greeting + " cannot be read: the beep alone");
  }
  switch (played) {
    case PlayEnd::kCallerGone:
      host_.Log(std::string("the caller hung up during the greeting (") + (tone_ == 'b' ? "busy" : "dial") + " tone)");
      HangUp();
      return CallOutcome::kNoMessage;
    case PlayEnd::kMachine:
      host_.Log(std::string(tone_ == 'c' ? "fax" : "data") + " calling tone: hung up");
      HangUp();
      return CallOutcome::kNoMessage;
    case PlayEnd::kFailed:
      host_.Log(com_.Failed() ? com_.Failure() : "the modem stopped answering during the greeting");
      HangUp();
      return com_.Failed() ? CallOutcome::kModemLost : CallOutcome::kNoMessage;
    case PlayEnd::kStopped:
      // Three things lead here: the right code, the last wrong one, or the owner's stop, which
      // logs nothing. All three end in the same hangup without a recording.
      if (remote) {
        host_.Log("remote code right");
        RemoteAccess();
      } else if (wrong >= kWrongCodes) {
        host_.Log("three wrong codes: hung up");
      }
      HangUp();
      return CallOutcome::kNoMessage;
    case PlayEnd::kDone:
    case PlayEnd::kUnreadable:
      break;
  }
  // The greeting may have ended by itself, or not been played at all, so a stop asked for
  // meanwhile is looked for once more before the beep.
  if (host_.StopWanted()) {
    HangUp();
    return CallOutcome::kNoMessage;
  }
  if (!Tone(kBeepTenths)) {
    host_.Log("the modem did not answer the beep");
    HangUp();
    return com_.Failed() ? CallOutcome::kModemLost : CallOutcome::kNoMessage;
  }
  return Record(answeredAt);
}

}  // namespace varkel::modem
