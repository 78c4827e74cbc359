#include "modem/modem_record.h"

#include <cctype>
#include <cstdio>
#include <system_error>

#include "modem/modem.h"
#include "modem/modem_clock.h"
#include "modem/modem_play.h"
#include "core/zvd.h"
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
constexpr std::size_t kFlushBytes = 4096;

class Recording {
 public:
  Recording(SerialPort& com, const RecordSettings& settings, RecordHost& host)
      : com_(com), settings_(settings), host_(host) {}

  RecordResult Run(const std::string& path, TargetNames names);

 private:
  bool Setup();
  bool AwaitConnect(const DialogueStep& step, std::string& got);
  void Receive();
  void Data(std::uint8_t b);
  void Event(char code);
  void Stop(RecordOutcome why);
  bool Flush();
  void AwaitVcon();
  void Closing(bool endData);

  SerialPort& com_;
  const RecordSettings& settings_;
  RecordHost& host_;
  OutputFile out_;
  std::string buffer_;
  RecordResult result_;
  bool stopSent_ = false;
  bool writeFailed_ = false;
};

bool Recording::Setup() {
  if (!settings_.inCall) {
    ModemDelay(100);
    com_.ClearReceive();
    SendCommand(com_, "\x10\x03");  // ends a voice transfer the modem may still be in
    ModemDelay(500);
    com_.ClearReceive();
    SendCommand(com_, "AT");
    ModemDelay(200);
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
    if (last) {
      if (!AwaitConnect(step, got)) answer = com_.Failed() ? AnswerOutcome::kDeviceFailed : AnswerOutcome::kNoAnswer;
    } else {
      answer = AwaitAnswer(com_, step, got);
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
  const std::int64_t deadline = DeadlineIn(kAnswerBoundMs);
  for (;;) {
    if (!SendCommand(com_, step.command)) return false;
    ModemDelay(step.waitMs);
    for (;;) {
      std::optional<std::string> line = ReadWholeLine(com_, deadline);
      if (!line) return false;
      got = *line;
      if (line->substr(0, 30) == step.awaited) return true;
      if (Passed(deadline)) return false;
      // Another answer (ERROR, a ring): the command goes again once the
      // modem has said all it had to say.
      if (!com_.WaitForByte(step.waitMs)) break;
    }
  }
}

void Recording::Stop(RecordOutcome why) {
  if (stopSent_) return;
  stopSent_ = true;
  result_.outcome = why;
  com_.SendBytes(kStopCode);  // a failure shows in the receive loop
}

void Recording::Data(std::uint8_t b) {
  if (writeFailed_) return;
  if (settings_.maxBytes != 0 && result_.bytes >= settings_.maxBytes) return;
  buffer_ += static_cast<char>(b);
  ++result_.bytes;
  if (settings_.maxBytes != 0 && result_.bytes >= settings_.maxBytes) Stop(RecordOutcome::kLimit);
  if (buffer_.size() >= kFlushBytes) Flush();
}

void Recording::Event(char code) {
  host_.Event(code);
  if (EventEnds(code, settings_.keepGoing) && !stopSent_) {
    result_.event = code;
    Stop(RecordOutcome::kModemEvent);
  }
}

bool Recording::Flush() {
  if (buffer_.empty() || writeFailed_) return !writeFailed_;
  std::error_code ec;
  if (!out_.Handle().Write(buffer_.data(), buffer_.size(), ec)) {
    writeFailed_ = true;
    result_.reason = ErrorText(ec);
    Stop(RecordOutcome::kWriteFailed);
    result_.outcome = RecordOutcome::kWriteFailed;
    return false;
  }
  buffer_.clear();
  return true;
}

void Recording::Receive() {
  host_.Started();
  host_.Progress(0);
  bool dle = false;
  bool fresh = false;    // bytes came since the deadline was set
  bool stopTimed = false;  // the deadline is the one for ending after the stop code
  std::int64_t deadline = DeadlineIn(kDataBoundMs);
  std::size_t sinceAsked = 0;
  for (;;) {
    if (!com_.ByteAvailable() || sinceAsked >= kFlushBytes) {
      sinceAsked = 0;
      Flush();
      host_.Progress(result_.bytes);
      if (!stopSent_ && host_.StopWanted()) Stop(RecordOutcome::kStopped);
      if (com_.Failed()) {
        if (result_.outcome != RecordOutcome::kWriteFailed) result_.outcome = RecordOutcome::kHungUp;
        result_.reason = com_.Failure();
        return;
      }
      if (com_.ByteAvailable()) continue;
      // Once the stop code is out, the modem has a fixed time to end,
      // however much it still sends.
      if (stopSent_ && !stopTimed) {
        stopTimed = true;
        deadline = DeadlineIn(kAnswerBoundMs);
      } else if (fresh && !stopSent_) {
        deadline = DeadlineIn(kDataBoundMs);
      }
      fresh = false;
      if (Passed(deadline)) {
        if (result_.outcome != RecordOutcome::kWriteFailed) result_.outcome = RecordOutcome::kStalled;
        return;
      }
      com_.WaitForByte(20);
      continue;
    }
    const std::uint8_t b = com_.ReadByte();
    fresh = true;
    ++sinceAsked;
    if (dle) {
      dle = false;
      if (b == kDle) {
        Data(b);
      } else if (b == kEtx) {
        if (!stopSent_) {
          stopSent_ = true;
          result_.outcome = RecordOutcome::kModemEnded;
        }
        Flush();
        host_.Progress(result_.bytes);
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

void Recording::AwaitVcon() {
  const std::int64_t deadline = DeadlineIn(kAnswerBoundMs);
  while (auto line = ReadWholeLine(com_, deadline)) {
    if (line->substr(0, 30) == "VCON") return;
  }
}

void Recording::Closing(bool endData) {
  if (endData) {
    ModemDelay(500);
    SendRaw(com_, "\x10\x03");
  }
  LeaveVoiceMode(com_);
}

RecordResult Recording::Run(const std::string& path, TargetNames names) {
  std::error_code ec;
  out_ = OutputFile::Create(path, ec, nullptr, names);
  const ZvdHeader header = ZvdHeader::Make(settings_.compression);
  if (!ec) out_.Handle().Write(header.bytes.data(), header.bytes.size(), ec);
  if (ec) {
    out_.Discard();
    result_.outcome = RecordOutcome::kWriteFailed;
    result_.reason = ErrorText(ec);
    return result_;
  }

  if (!Setup()) {
    out_.Discard();
    if (result_.outcome != RecordOutcome::kSetupFailed) Closing(true);
    return result_;
  }
  Receive();
  const bool lineAlive = !com_.Failed();
  const bool ended = result_.outcome != RecordOutcome::kStalled && result_.outcome != RecordOutcome::kHungUp &&
                     !(result_.outcome == RecordOutcome::kWriteFailed && !lineAlive);
  if (ended) AwaitVcon();
  // A modem that went quiet may still be receiving: the stop code first, so
  // that the closing commands are heard as commands.
  if (lineAlive && result_.outcome == RecordOutcome::kStalled) com_.SendBytes(kStopCode);
  if (lineAlive) Closing(false);

  if (result_.outcome == RecordOutcome::kWriteFailed) {
    out_.Discard();
    result_.bytes = 0;
    return result_;
  }
  if (!out_.Commit(ec)) {
    result_.outcome = RecordOutcome::kWriteFailed;
    result_.reason = ErrorText(ec);
    result_.bytes = 0;
    return result_;
  }
  result_.kept = true;
  return result_;
}

}  // namespace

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
  return !keepGoing && (code == 'q' || code == 's');
}

std::uint32_t RecordRate(std::uint8_t compression) {
  return static_cast<std::uint32_t>(ZvdDataRate(compression));
}

RecordResult RecordZvdOnModem(SerialPort& com, const RecordSettings& settings, const std::string& path,
                              RecordHost& host, TargetNames names) {
  if (!com.IsOpen() || com.Failed()) {
    RecordResult r;
    r.outcome = RecordOutcome::kSetupFailed;
    r.reason = com.Failed() ? com.Failure() : "the serial port is not open";
    return r;
  }
  return Recording(com, settings, host).Run(path, names);
}

std::optional<std::vector<int>> QueryModemDevices(SerialPort& com, std::string& failed) {
  failed.clear();
  if (!com.IsOpen() || com.Failed()) return std::nullopt;
  com.ClearReceive();
  SendCommand(com, "\x10\x03");
  ModemDelay(500);
  com.ClearReceive();
  SendCommand(com, "AT");
  ModemDelay(200);
  com.ClearReceive();
  std::string got;
  for (const DialogueStep& step : {EchoOffStep(), DialogueStep{"AT+FCLASS=8", "OK", 300, true}}) {
    if (AwaitAnswer(com, step, got) != AnswerOutcome::kAnswered) {
      failed = CommandName(step.command);
      return std::nullopt;
    }
    com.ClearReceive();
  }

  std::optional<std::vector<int>> devices;
  failed = "AT+VLS=?";
  if (SendCommand(com, failed)) {
    const std::int64_t deadline = DeadlineIn(kAnswerBoundMs);
    std::vector<int> list;
    while (auto line = ReadWholeLine(com, deadline)) {
      if (*line == "OK") {
        if (!list.empty()) devices = list;
        break;
      }
      if (*line == "ERROR") break;
      // "0,1,2,8,16"; a range "0-2" stands for its members.
      list.clear();
      int value = -1, from = -1;
      auto take = [&] {
        if (value < 0) return;
        for (int d = from >= 0 && from < value && value - from <= 64 ? from : value; d <= value; ++d)
          list.push_back(d);
        value = from = -1;
      };
      for (char c : *line) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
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
  ModemDelay(100);
  com.ClearReceive();
  SendCommand(com, "AT+FCLASS=0");
  ModemDelay(300);
  com.ClearReceive();
  return devices;
}

std::string SecondsText(std::uint64_t bytes, std::uint8_t compression) {
  const std::uint32_t rate = RecordRate(compression);
  char text[32];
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

RecordReport ReportRecording(const RecordResult& r, const std::string& device, const std::string& path) {
  const std::string noAnswer = " The modem did not answer\r " + r.command + "\r within 5 seconds. ";
  const std::string kept = "\r What was received\r is kept. ";
  const std::string keptIn = "; what was received is kept in " + path;
  switch (r.outcome) {
    case RecordOutcome::kStopped:
    case RecordOutcome::kCancelled:
    case RecordOutcome::kLimit:
    case RecordOutcome::kModemEvent:
    case RecordOutcome::kModemEnded:
      return {};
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
      return {RecordEnding::kCutShort, " The modem hung up." + kept,
              "the modem hung up during the recording (" + r.reason + ")" + keptIn};
    case RecordOutcome::kStalled:
      return {RecordEnding::kCutShort, " The modem stopped sending." + kept,
              "the modem stopped sending during the recording" + keptIn};
    case RecordOutcome::kWriteFailed:
      return {RecordEnding::kWriteFailed, " " + NameAndExtension(path) + " cannot be written:\r " + r.reason + " ",
              path + " cannot be written: " + r.reason};
  }
  return {};
}

}  // namespace varkel::modem
