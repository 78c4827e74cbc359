/*
 * Records what the voice modem receives into a ZVD or RMD file. RecordZvdOnModem turns away an
 * unusable port, then Recording::Run creates the file with its header, works through the set-up
 * commands, takes the DLE-framed data until something ends it, closes the voice dialogue and
 * finally keeps or discards the file. The stages share result_, which collects the outcome and its
 * reason, and stopSent_, after which no newly received byte is taken for the file. Separate
 * functions ask the modem for its devices, find a free numbered file name and turn a finished
 * RecordResult into text.
 */
#include "modem/modem_record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/rmd.h"
#include "core/zvd.h"
#include "modem/modem.h"
#include "modem/modem_clock.h"
#include "modem/modem_play.h"
#include "platform/files.h"
#include "platform/output_file.h"

namespace varkel::modem {
namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kEtx = 0x03;
// DLE ! ends a reception on every model; the 1496 stops at its first byte
// already. One write, so that nothing comes between the two.
constexpr std::string_view kStopCode = "\x10!";
// No byte for this long while the data flows: the modem stopped sending.
constexpr int kDataBoundMs = 5000;
// Serves twice: the buffer is written out at this size, and Receive sees to the host at least once
// in this many bytes.
constexpr std::size_t kFlushBytes = 4096;

// Good for one recording: the counters, the flags and result_ get their start values at
// construction and are not reset, so Run must not be called twice on one object.
class Recording {
 public:
  Recording(SerialPort& com, const RecordSettings& settings, RecordHost& host)
      : com_(com), settings_(settings), host_(host), waiting_([&host] { host.Waiting(); }) {}

  RecordResult Run(const std::string& path, TargetNames names);

 private:
  bool Setup();
  bool AwaitConnect(const DialogueStep& step, std::string& got);
  void Receive();
  void Data(std::uint8_t b);
  void Event(char code);
  void Stop(RecordOutcome why);
  void Flush();
  void AwaitVcon();
  void Closing(bool endData);
  void KeepOrDrop();

  SerialPort& com_;
  const RecordSettings& settings_;
  RecordHost& host_;
  WaitHook waiting_;
  OutputFile out_;
  std::size_t headerSize_ = 0;
  std::string buffer_;
  std::uint64_t written_ = 0;  // data bytes written whole
  RecordResult result_;
  // Shuts the file to further bytes. Also set when the modem ends by itself, although no stop code
  // goes out then.
  bool stopSent_ = false;
  std::int64_t stopDeadline_ = 0;
  bool writeFailed_ = false;
};

// On false, result_ already tells why. In a call the wake-up is left out here, just as
// RecordSetupSteps leaves out the echo, class and device commands.
bool Recording::Setup() {
  if (!settings_.inCall) {
    ModemDelay(100, waiting_);
    com_.ClearReceive();
    SendCommand(com_, "\x10\x03");  // ends a voice transfer the modem may still be in
    ModemDelay(500, waiting_);
    com_.ClearReceive();
    SendCommand(com_, "AT");
    ModemDelay(200, waiting_);
  }
  com_.ClearReceive();

  const std::vector<DialogueStep> steps = RecordSetupSteps(settings_);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const DialogueStep& step = steps[i];
    if (host_.StopWanted()) {
      result_.outcome = RecordOutcome::kCancelled;
      return false;
    }
    const bool last = i + 1 == steps.size();
    AnswerOutcome answer = AnswerOutcome::kAnswered;
    std::string got;
    // The last step starts the reception, so it goes through AwaitConnect. The ClearReceive of the
    // other steps must not follow it, as that would throw away the first voice data.
    if (last) {
      if (!AwaitConnect(step, got)) answer = com_.Failed() ? AnswerOutcome::kDeviceFailed : AnswerOutcome::kNoAnswer;
    } else {
      answer = AwaitAnswer(com_, step, got, waiting_);
      com_.ClearReceive();
    }
    if (answer == AnswerOutcome::kDeviceFailed) {
      result_.outcome = RecordOutcome::kSetupFailed;
      result_.reason = com_.Failure();
      return false;
    }
    if (answer == AnswerOutcome::kNoAnswer) {
      // Asked again and again, the modem kept saying ERROR: it does not
      // have that compression, device or setting.
      result_.outcome = i == 0 ? RecordOutcome::kNoModem
                        : got == "ERROR" ? RecordOutcome::kRefused
                                         : RecordOutcome::kNoAnswer;
      result_.command = CommandName(step.command);
      return false;
    }
  }
  return true;
}

// The data follows CONNECT at once, so the line is read whole and nothing
// after it is cleared away.
bool Recording::AwaitConnect(const DialogueStep& step, std::string& got) {
  // Set once, so sending the command again does not extend the time allowed.
  const std::int64_t deadline = DeadlineIn(kAnswerBoundMs);
  for (;;) {
    if (!SendCommand(com_, step.command)) return false;
    ModemDelay(step.waitMs, waiting_);
    for (;;) {
      std::optional<std::string> line = ReadWholeLine(com_, deadline, waiting_);
      if (!line) return false;
      got = *line;
      // The line must be the awaited word alone: "CONNECT" passes, "CONNECT 9600" does not.
      if (line->substr(0, 30) == step.awaited) return true;
      if (Passed(deadline)) return false;
      // Another answer (ERROR, a ring): the command goes again once the
      // modem has said all it had to say.
      const bool more = com_.WaitForByte(step.waitMs);
      host_.Waiting();
      if (!more) break;
    }
  }
}

// From here on nothing more goes into the file, and the modem has a fixed
// time to end, however much it still sends.
void Recording::Stop(RecordOutcome why) {
  if (stopSent_) return;
  stopSent_ = true;
  stopDeadline_ = DeadlineIn(kAnswerBoundMs);
  result_.outcome = why;
  com_.SendBytes(kStopCode);  // a failure shows in the receive loop
}

void Recording::Data(std::uint8_t b) {
  if (stopSent_) return;
  buffer_ += static_cast<char>(b);
  ++result_.bytes;
  // A maxBytes of 0 sets no limit. With 8000, byte 8000 is still stored and then the stop goes
  // out; byte 8001 is dropped at the top.
  if (settings_.maxBytes != 0 && result_.bytes >= settings_.maxBytes) Stop(RecordOutcome::kLimit);
  if (buffer_.size() >= kFlushBytes) Flush();
}

void Recording::Event(char code) {
  // The host hears of each event, even after the stop; result_.event keeps only the one that ended
  // the recording.
  host_.Event(code);
  if (EventEnds(code, settings_.keepGoing) && !stopSent_) {
    result_.event = code;
    Stop(RecordOutcome::kModemEvent);
  }
}

// A write that fails ends the recording where the last whole write ended:
// the file is cut back there when it is kept.
void Recording::Flush() {
  if (buffer_.empty() || writeFailed_) return;
  std::error_code ec;
  // A failed write may have put part of the buffer into the file. written_ is not advanced then,
  // so it still marks the end of the last whole write.
  if (!out_.Handle().Write(buffer_.data(), buffer_.size(), ec)) {
    writeFailed_ = true;
    result_.reason = ErrorText(ec);
    buffer_.clear();
    Stop(RecordOutcome::kWriteFailed);
    // Also when the stop came first: the file holds less than was taken.
    result_.outcome = RecordOutcome::kWriteFailed;
    return;
  }
  written_ += buffer_.size();
  buffer_.clear();
}

void Recording::Receive() {
  host_.Started();
  host_.Progress(0);
  // Kept outside the loop, so a DLE and the byte that belongs to it may arrive with a wait between
  // them.
  bool dle = false;
  bool fresh = false;  // bytes came since the deadline was set
  std::int64_t deadline = DeadlineIn(kDataBoundMs);
  // Asked before the first byte as well: a stop wanted at once keeps nothing,
  // however much came with the CONNECT.
  std::size_t sinceAsked = kFlushBytes;
  for (;;) {
    // This branch runs whenever the ring is empty and, in a stream without gaps, after each 4096
    // bytes, so that steady data cannot hold off a wanted stop, a line failure or the stop
    // deadline.
    if (!com_.ByteAvailable() || sinceAsked >= kFlushBytes) {
      sinceAsked = 0;
      Flush();
      host_.Progress(written_);
      if (!stopSent_ && host_.StopWanted()) Stop(RecordOutcome::kStopped);
      if (com_.Failed()) {
        if (result_.outcome != RecordOutcome::kWriteFailed) result_.outcome = RecordOutcome::kHungUp;
        result_.reason = com_.Failure();
        return;
      }
      if (stopSent_ && Passed(stopDeadline_)) {
        result_.unstopped = true;
        return;
      }
      if (com_.ByteAvailable()) continue;
      // The time without data counts from the moment the ring ran dry after the last bytes. fresh
      // keeps later idle rounds from pushing the deadline on, which would let a silent modem be
      // waited for without end.
      if (fresh && !stopSent_) deadline = DeadlineIn(kDataBoundMs);
      fresh = false;
      if (!stopSent_ && Passed(deadline)) {
        result_.outcome = RecordOutcome::kStalled;
        return;
      }
      com_.WaitForByte(20);
      host_.Waiting();
      continue;
    }
    const std::uint8_t b = com_.ReadByte();
    fresh = true;
    ++sinceAsked;
    // The byte after a DLE decides: 41 10 10 42 stores 41 10 42, 10 03 ends the data, and 10 73 is
    // the event 's'.
    if (dle) {
      dle = false;
      if (b == kDle) {
        Data(b);
      } else if (b == kEtx) {
        if (!stopSent_) {
          // Set before the Flush below, so that a write failing there does not send a stop code to
          // a modem that has already finished.
          stopSent_ = true;
          result_.outcome = RecordOutcome::kModemEnded;
        }
        Flush();
        host_.Progress(written_);
        return;
      } else {
        Event(static_cast<char>(b));
      }
    } else if (b == kDle) {
      dle = true;
    } else {
      Data(b);
    }
  }
}

// Other lines are passed over, and a VCON that does not come before the deadline is no error: the
// closing dialogue follows either way.
void Recording::AwaitVcon() {
  const std::int64_t deadline = DeadlineIn(kAnswerBoundMs);
  while (auto line = ReadWholeLine(com_, deadline, waiting_)) {
    if (line->substr(0, 30) == "VCON") return;
  }
}

void Recording::Closing(bool endData) {
  if (endData) {
    ModemDelay(500, waiting_);
    SendRaw(com_, "\x10\x03");
  }
  LeaveVoiceMode(com_, waiting_);
}

// What was written whole stays, under the target's name (or where the host
// keeps it); a recording without data replaces nothing.
void Recording::KeepOrDrop() {
  std::error_code ec;
  result_.bytes = written_;
  if (written_ == 0) {
    out_.Discard();
    return;
  }
  // After two whole writes of 4096 bytes and a failed third, the file is cut to the header plus
  // 8192 bytes.
  if (writeFailed_ && !out_.Truncate(headerSize_ + written_, ec)) {
    out_.Discard();
    result_.bytes = 0;
    return;
  }
  if (!host_.Keep(out_, result_.keptAs, ec)) {
    out_.Discard();
    result_.outcome = RecordOutcome::kWriteFailed;
    result_.reason = ErrorText(ec);
    result_.bytes = 0;
    result_.keptAs.clear();
    return;
  }
  result_.kept = true;
}

// The file comes first, so a target that cannot be written is reported before the modem is sent
// anything.
RecordResult Recording::Run(const std::string& path, TargetNames names) {
  std::error_code ec;
  out_ = OutputFile::Create(path, ec, nullptr, names);
  std::vector<std::uint8_t> header;
  if (settings_.kind == RecordKind::kRmd) {
    const RmdHeader rmd = RmdHeader::ForZvd(settings_.compression);
    header.assign(rmd.bytes.begin(), rmd.bytes.end());
  } else {
    const ZvdHeader zvd = ZvdHeader::Make(settings_.compression);
    header.assign(zvd.bytes.begin(), zvd.bytes.end());
  }
  headerSize_ = header.size();
  result_.compression = settings_.compression;
  if (!ec) out_.Handle().Write(header.data(), header.size(), ec);
  if (ec) {
    out_.Discard();
    result_.outcome = RecordOutcome::kWriteFailed;
    result_.reason = ErrorText(ec);
    return result_;
  }

  if (!Setup()) {
    out_.Discard();
    // On a broken line the closing commands could not go out. After a cancel or a missing answer
    // the modem may be part way into voice mode and has to be brought back.
    if (result_.outcome != RecordOutcome::kSetupFailed) Closing(true);
    return result_;
  }
  Receive();
  const bool lineAlive = !com_.Failed();
  // A modem that went quiet, or did not hear the stop, may still be
  // receiving: the stop code (again) first, so that the closing commands
  // are heard as commands.
  const bool receiving = result_.outcome == RecordOutcome::kStalled || result_.unstopped;
  if (lineAlive && !receiving) AwaitVcon();
  if (lineAlive && receiving) com_.SendBytes(kStopCode);
  if (lineAlive) Closing(false);
  // Runs whether or not the line survived: what was written before a hang-up is still kept.
  KeepOrDrop();
  return result_;
}

}  // namespace

// The dot is looked for after the last slash only, so "a.b/greeting" has no extension. Letter case
// does not matter: "CALL.ZVD" gives kZvd.
std::optional<RecordKind> RecordKindOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "zvd") return RecordKind::kZvd;
  if (ext == "rmd") return RecordKind::kRmd;
  return std::nullopt;
}

// The default keeps the file under the name it was created for. An override must set keptAs to the
// name it used, because ReportRecording shows it, and must fill ec when it returns false.
bool RecordHost::Keep(OutputFile& out, std::string& keptAs, std::error_code& ec) {
  keptAs = out.TargetPath();
  return out.Commit(ec);
}

// Separates endings that merely brought no data from failures with a message of their own. A stop,
// a limit or an event with zero bytes counts as nothing recorded.
bool NothingRecorded(const RecordResult& r) {
  if (r.kept || r.bytes != 0) return false;
  switch (r.outcome) {
    // Failures before the data, or of the file: they are told as such.
    case RecordOutcome::kNoModem:
    case RecordOutcome::kNoAnswer:
    case RecordOutcome::kRefused:
    case RecordOutcome::kSetupFailed:
    case RecordOutcome::kWriteFailed:
      return false;
    default:
      return true;
  }
}

// Gives the file the number after the highest in use: with rec00007 and rec00012 present, the
// prefix "rec" leads to rec00013. Gaps are not filled until the numbers wrap round.
bool KeepUnderFreeName(OutputFile& out, const std::string& folder, std::string_view prefix,
                       std::string_view extension, std::string& keptAs, std::error_code& ec) {
  constexpr unsigned kLast = 99999;
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const std::string stem = dir + std::string(prefix);
  unsigned highest = 0;
  std::error_code listing;
  for (const FoundFile& f : FindFiles(stem + "?????" + std::string(extension), listing)) {
    const std::string digits = f.name.substr(prefix.size(), 5);
    // The five wildcards match other characters too; such names carry no number.
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max(highest, static_cast<unsigned>(std::atoi(digits.c_str())));
  }
  // After the highest, so that the numbers follow the order of the
  // recordings; from the start once they have run out.
  for (unsigned i = 0; i < kLast; ++i) {
    // A highest of 12 gives 13, 14 and so on; 99999 gives 1. Over the whole loop each number from
    // 1 to 99999 comes up once.
    const unsigned n = (highest + i) % kLast + 1;
    char number[8];
    std::snprintf(number, sizeof number, "%05u", n);
    const std::string name = stem + number + std::string(extension);
    if (ResolvePath(name)) continue;  // there in another letter case
    if (out.CommitNew(name, ec)) {
      keptAs = name;
      return true;
    }
    // The name turned out to be taken when the file was committed, so the next number is tried;
    // another error ends the search.
    if (ec != std::errc::file_exists) return false;
  }
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

// Setup relies on this order: no answer to the first step is reported as no modem, and AT+VRX must
// stay last, because the last step is handled as the start of the data. The device goes out as the
// modem's own number, so 16 gives "AT+VLS=16".
std::vector<DialogueStep> RecordSetupSteps(const RecordSettings& s) {
  const DialogueStep silence{
      "AT+VSD=" + std::to_string(s.silenceSensitivity) + "," + std::to_string(s.silenceTime), "OK", 300, true};
  if (s.inCall) return {CompressionStep(s.compression), silence, {"AT+VRX", "CONNECT", 300, true}};
  return {
      EchoOffStep(),
      {"AT+FCLASS=8", "OK", 300, true},
      CompressionStep(s.compression),
      {"AT+VLS=" + std::to_string(s.device), "VCON", 300, true},
      {"AT+VSD=" + std::to_string(s.silenceSensitivity) + "," + std::to_string(s.silenceTime), "OK", 300, true},
      {"AT+VRX", "CONNECT", 300, true},
  };
}

std::string EventName(char code) {
  switch (code) {
    case 's': return "presumed hang-up";
    case 'q': return "presumed end of message";
    case 'b': return "busy tone";
    case 'd': return "dial tone";
    default: break;
  }
  // The casts matter: isdigit and isprint are undefined for negative values other than EOF, which
  // a plain char of 0x80 or more may have.
  if (std::isdigit(static_cast<unsigned char>(code)) || code == '*' || code == '#')
    return std::string("DTMF ") + code;
  if (std::isprint(static_cast<unsigned char>(code))) return std::string("event ") + code;
  char text[16];
  std::snprintf(text, sizeof text, "event 0x%02X", static_cast<unsigned char>(code));
  return text;
}

bool EventEnds(char code, bool keepGoing) {
  // A busy or dial tone: the caller has hung up, whatever the silence says.
  if (code == 'b' || code == 'd') return true;
  // keepGoing makes a difference for 'q' and 's' only; DTMF keys and other codes do not end the
  // recording in either case.
  return !keepGoing && (code == 'q' || code == 's');
}

std::uint32_t RecordRate(std::uint8_t compression) {
  return static_cast<std::uint32_t>(ZvdDataRate(compression));
}

RecordResult RecordZvdOnModem(SerialPort& com, const RecordSettings& settings, const std::string& path,
                              RecordHost& host, TargetNames names) {
  // Checked before a Recording exists, so no file is created for a port that cannot be used.
  if (!com.IsOpen() || com.Failed()) {
    RecordResult r;
    r.outcome = RecordOutcome::kSetupFailed;
    r.reason = com.Failed() ? com.Failure() : "the serial port is not open";
    return r;
  }
  return Recording(com, settings, host).Run(path, names);
}

// No list and an empty `failed` mean that the port could not be used; otherwise `failed` names the
// command that got no usable answer.
std::optional<std::vector<int>> QueryModemDevices(SerialPort& com, std::string& failed,
                                                 const WaitHook& waiting) {
  failed.clear();
  if (!com.IsOpen() || com.Failed()) return std::nullopt;
  com.ClearReceive();
  SendCommand(com, "\x10\x03");
  ModemDelay(500, waiting);
  com.ClearReceive();
  SendCommand(com, "AT");
  ModemDelay(200, waiting);
  com.ClearReceive();
  std::string got;
  for (const DialogueStep& step : {EchoOffStep(), DialogueStep{"AT+FCLASS=8", "OK", 300, true}}) {
    if (AwaitAnswer(com, step, got, waiting) != AnswerOutcome::kAnswered) {
      failed = CommandName(step.command);
      return std::nullopt;
    }
    com.ClearReceive();
  }

  std::optional<std::vector<int>> devices;
  // Set in advance, so that silence, ERROR and an OK without numbers all report this command; a
  // usable list clears it below.
  failed = "AT+VLS=?";
  if (SendCommand(com, failed)) {
    const std::int64_t deadline = DeadlineIn(kAnswerBoundMs);
    std::vector<int> list;
    while (auto line = ReadWholeLine(com, deadline, waiting)) {
      if (*line == "OK") {
        if (!list.empty()) devices = list;
        break;
      }
      if (*line == "ERROR") break;
      // "0,1,2,8,16"; a range "0-2" stands for its members.
      list.clear();
      // value is the number being read and from the lower end of an open range; -1 means none.
      // Each line starts a new list, so the last one before OK counts.
      int value = -1, from = -1;
      auto take = [&] {
        if (value < 0) return;
        // "8-16" adds 8 to 16. A range that runs backwards or spans more than 64 adds only its
        // last number, so a garbled line cannot swell the list.
        for (int d = from >= 0 && from < value && value - from <= 64 ? from : value; d <= value; ++d)
          list.push_back(d);
        value = from = -1;
      };
      for (char c : *line) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
          // "16" is built as 1, then 1 * 10 + 6. The cap at 255 keeps a long run of digits from
          // overflowing.
          value = (value < 0 ? 0 : value * 10) + (c - '0');
          if (value > 255) value = 255;
        } else if (c == '-' && value >= 0) {
          from = value;
          value = -1;
        } else {
          take();
        }
      }
      take();
    }
  }
  if (devices) failed.clear();
  ModemDelay(100, waiting);
  com.ClearReceive();
  // Class 0 takes the modem out of the voice class again, whatever the device query brought; the
  // answer is dropped unread.
  SendCommand(com, "AT+FCLASS=0");
  ModemDelay(300, waiting);
  com.ClearReceive();
  return devices;
}

std::string SecondsText(std::uint64_t bytes, std::uint8_t compression) {
  const std::uint32_t rate = RecordRate(compression);
  char text[32];
  // 20000 bytes at a rate of 8000 give "2.5". A rate of 0 gives "0.0" and avoids a division by
  // zero.
  std::snprintf(text, sizeof text, "%.1f", rate == 0 ? 0.0 : static_cast<double>(bytes) / rate);
  return text;
}

std::string DeviceName(int device) {
  switch (device) {
    case 0: return "none";
    case 1: return "Telephone";
    case 2: return "Telco Line";
    case 8: return "Microphone";
    case 16: return "int. Speaker";
    default: return "Device " + std::to_string(device);
  }
}

// box is laid out for a message box, with carriage returns as line breaks, and line says the same
// in a single line. An ending that needs no message leaves both empty.
RecordReport ReportRecording(const RecordResult& r, const std::string& device, const std::string& path) {
  const std::string noAnswer = " The modem did not answer\r " + r.command + "\r within 5 seconds. ";
  const std::string kept = "\r What was received\r is kept. ";
  const std::string keptIn = "; what was received is kept in " + (r.keptAs.empty() ? path : r.keptAs);
  RecordReport report;
  // Comes first, because outcomes such as kStalled and kHungUp have a second text below that
  // promises kept data.
  if (NothingRecorded(r)) {
    std::string box, line;
    switch (r.outcome) {
      case RecordOutcome::kModemEvent:
        box = EventName(r.event) + "\r before any data came. ";
        line = EventName(r.event) + " before any data came";
        break;
      case RecordOutcome::kModemEnded:
        box = "the modem ended\r before any data came. ";
        line = "the modem ended the reception before any data came";
        break;
      case RecordOutcome::kStalled:
        box = "the modem sent no data. ";
        line = "the modem sent no data";
        break;
      case RecordOutcome::kHungUp:
        box = "the modem hung up\r before any data came. ";
        line = "the modem hung up before any data came (" + r.reason + ")";
        break;
      default:
        box = "stopped before\r any data came. ";
        line = "stopped before any data came";
        break;
    }
    return {RecordEnding::kNothing, " Nothing was recorded:\r " + box, "nothing was recorded: " + line};
  }
  switch (r.outcome) {
    // Normal endings with data need no text of their own; only a modem that did not stop adds one
    // further down.
    case RecordOutcome::kStopped:
    case RecordOutcome::kCancelled:
    case RecordOutcome::kLimit:
    case RecordOutcome::kModemEvent:
    case RecordOutcome::kModemEnded:
      break;
    case RecordOutcome::kNoModem:
      return {RecordEnding::kNoModem, noAnswer, "no modem answers on " + device};
    case RecordOutcome::kNoAnswer:
      return {RecordEnding::kNoModem, noAnswer, "the modem did not answer " + r.command + " within 5 seconds"};
    case RecordOutcome::kRefused:
      return {RecordEnding::kRefused, " The modem refuses\r " + r.command + " ", "the modem refuses " + r.command};
    case RecordOutcome::kSetupFailed:
      return {RecordEnding::kNoModem, " The serial line failed:\r " + r.reason + " ",
              "the serial line failed: " + r.reason};
    case RecordOutcome::kHungUp:
      report = {RecordEnding::kCutShort, " The modem hung up." + kept,
                "the modem hung up during the recording (" + r.reason + ")" + keptIn};
      break;
    case RecordOutcome::kStalled:
      report = {RecordEnding::kCutShort, " The modem stopped sending." + kept,
                "the modem stopped sending during the recording" + keptIn};
      break;
    case RecordOutcome::kWriteFailed:
      report = {RecordEnding::kWriteFailed, " " + NameAndExtension(path) + " cannot be written:\r " + r.reason + " ",
                path + " cannot be written: " + r.reason};
      if (r.kept) {
        const std::string seconds = SecondsText(r.bytes, r.compression);
        report.box += "\r The first " + seconds + " sec\r are kept. ";
        report.line += "; the first " + seconds + " seconds are kept in " + (r.keptAs.empty() ? path : r.keptAs);
      }
      break;
  }
  if (r.unstopped) {
    // It is a warning only when there is nothing else to tell. After a failed write, say, the
    // sentence is added to the text already there and the ending stays as it was.
    report.warning = report.box.empty();
    report.box += (report.box.empty() ? " " : "\r ") + std::string("The modem did not stop\r when asked. ");
    report.line += (report.line.empty() ? "" : "; ") + std::string("the modem did not stop when asked");
  }
  return report;
}

}  // namespace varkel::modem
