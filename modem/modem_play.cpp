/*
 * Plays a ZVD file through the modem. PlayZvdOnModem turns away a missing modem or an unusable
 * port, then hands over to a Playback object made for one file. Its Run checks the file's header,
 * sends the set-up steps in order, streams the data in blocks and finishes with the closing
 * dialogue; once set-up has begun, only a failed serial line skips that dialogue. Each stage hands
 * an Outcome back to Run, and Report turns it into a message box where one is needed.
 */
#include "modem/modem_play.h"

#include <array>
#include <system_error>

#include "modem/modem_clock.h"
#include "core/zvd.h"
#include "platform/files.h"

namespace varkel::modem {
namespace {

constexpr std::uint8_t kDle = 0x10;
constexpr std::uint16_t kCancel = 11;
constexpr std::size_t kBlockSize = 1024;

// The core's names, but this window has always written the 3-bit one
// without its hyphen.
std::string CompressionName(std::uint8_t code) {
  if (code == static_cast<std::uint8_t>(ZvdCompression::kAdpcm3)) return "3-Bit ADPCM";
  return std::string(ZvdCompressionName(code));
}

enum class Outcome { Done, Escape, NoAnswer, Stalled, DeviceFailed, ReadFailed };

class Playback {
 public:
  // Members are initialised in the order of their declaration, and normal_ reads the attribute
  // through text_, so text_ must stay declared before it.
  Playback(PlaybackHost& host, SerialPort& com, const std::string& name, int device)
      : host_(host), text_(host.Text()), com_(com), name_(name), device_(device),
        normal_(text_.Attr()), waiting_([&host] { host.Waiting(); }) {}

  void Run();

 private:
  void Out(std::string_view s) { text_.Write(s); }
  bool Await(const DialogueStep& step);
  Outcome SendData();
  Outcome Pause();
  bool ReadBlock();
  void DrawButton();
  void DrawPressedButton();
  void Close();
  void Report(Outcome outcome);

  PlaybackHost& host_;
  ConsoleOut& text_;
  SerialPort& com_;
  std::string name_;
  int device_;
  std::uint8_t normal_;
  WaitHook waiting_;
  File file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::uint8_t block_[kBlockSize] = {};
  std::size_t count_ = 0;
  std::error_code readError_;
  std::string failedCommand_;
  std::string last_;  // the awaited answer last received
};

// Sends the step's command until its answer comes; false when none came in
// time or the device failed (failedCommand_ names the command).
bool Playback::Await(const DialogueStep& step) {
  failedCommand_ = step.command;
  return AwaitAnswer(com_, step, last_, waiting_) == AnswerOutcome::kAnswered;
}

bool Playback::ReadBlock() {
  count_ = file_.Read(block_, kBlockSize, readError_);
  if (readError_) {
    count_ = 0;
    return false;
  }
  position_ += count_;
  return true;
}

void Playback::DrawButton() {
  DrawEscapeButton(text_, normal_);
  host_.Flush();
}

void Playback::DrawPressedButton() {
  DrawPressedEscapeButton(text_, normal_);
  host_.Flush();
}

// While the modem has something to say, nothing goes out; its next byte
// lets the data go on. The values of its bytes are not looked at.
Outcome Playback::Pause() {
  // Takes the line that interrupted the data out of the receive ring; otherwise its bytes would
  // end the wait below at once.
  ReadResponse(com_);
  const std::int64_t deadline = ClockMilliseconds() + kPauseBoundMs;
  for (;;) {
    // Waits in slices of 20 ms so that the screen, the keyboard and the deadline get their turn. A
    // byte is looked for first, so one that has arrived wins over an Escape or a deadline in the
    // same round.
    if (com_.WaitForByte(20)) break;
    host_.Waiting();
    if (com_.Failed()) return Outcome::DeviceFailed;
    if (host_.PollKey() == 27) {
      DrawPressedButton();
      return Outcome::Escape;
    }
    if (ClockMilliseconds() >= deadline) return Outcome::Stalled;
  }
  ReadResponse(com_);
  return Outcome::Done;
}

Outcome Playback::SendData() {
  for (;;) {
    // With 1500 of 6000 bytes read this gives 25. position_ counts bytes read, header included, so
    // the last block already shows 100 while it is being sent.
    std::uint64_t percent = size_ == 0 ? 100 : position_ * 100 / size_;
    Out("  Playing : " + std::to_string(percent) + "%\r");
    host_.Flush();
    host_.Waiting();
    if (count_ == 0) return Outcome::Done;
    for (std::size_t i = 0; i < count_; ++i) {
      std::uint8_t b = block_[i];
      // DLE starts a control code in the stream, so a data byte of 0x10 goes out twice: 41 10 42
      // becomes 41 10 10 42. A single one would make the modem take the next data byte for part of
      // a code.
      bool sent = b == kDle ? com_.SendByte(kDle) && com_.SendByte(kDle) : com_.SendByte(b);
      if (!sent) return Outcome::DeviceFailed;
      if (com_.ByteAvailable()) {
        Outcome paused = Pause();
        if (paused != Outcome::Done) return paused;
      }
    }
    if (!ReadBlock()) return Outcome::ReadFailed;
  }
}

// Runs after a failed set-up as well as after the data. The end code must go out before
// LeaveVoiceMode, because a modem still receiving voice data would not hear its commands as
// commands.
void Playback::Close() {
  ModemDelay(500, waiting_);
  SendRaw(com_, "\x10\x03");  // end of voice data
  Out("\r");
  text_.ClrEol();
  file_ = File();
  Out("\r\n");
  host_.Flush();
  LeaveVoiceMode(com_, waiting_);
}

void Playback::Report(Outcome outcome) {
  switch (outcome) {
    case Outcome::NoAnswer:
      host_.Message(" The modem did not answer\r " + CommandName(failedCommand_) + "\r within 5 seconds. ", false);
      break;
    case Outcome::Stalled:
      host_.Message(" The modem stopped the data\r and did not take it again\r within 5 seconds. ", false);
      break;
    case Outcome::DeviceFailed:
      host_.Message(" The serial line failed:\r " + com_.Failure() + " ", false);
      break;
    case Outcome::ReadFailed:
      host_.Message(" " + NameAndExtension(name_) + " cannot be read:\r " + ErrorText(readError_) + " ", false);
      break;
    case Outcome::Done:
    case Outcome::Escape:
      break;
  }
}

void Playback::Run() {
  std::error_code ec;
  file_ = File::OpenRead(name_, ec);
  std::array<std::uint8_t, ZvdHeader::kSize> raw = {};
  std::size_t got = 0;
  if (!ec) size_ = file_.Size(ec);
  if (!ec) got = file_.Read(raw.data(), raw.size(), ec);
  if (ec || got < raw.size()) {
    std::string why = ec ? ErrorText(ec) : "it ends inside its header";
    host_.Message(" " + NameAndExtension(name_) + " cannot be read:\r " + why + " ", false);
    return;
  }
  position_ = ZvdHeader::kSize;
  const std::uint8_t compression = ZvdHeader::From(raw).Compression();
  if (compression == ZvdByte(ZvdCompression::kCelp)) host_.Message(" CELP compression scheme\r may not be supported. \r", true);

  Out("\r\n");
  Out("  Filename   : " + NameAndExtension(name_) + "\r\n");
  if (const std::string name = CompressionName(compression); !name.empty())
    Out("  Compression: " + name + "\r\n");
  Out("  ModemDevice: ");
  host_.Flush();

  auto setup = [&]() {
    auto failed = [&] { return com_.Failed() ? Outcome::DeviceFailed : Outcome::NoAnswer; };
    ModemDelay(100, waiting_);
    // The ring is emptied before each command, so that a late answer to the previous one is not
    // taken for the answer to the next. Whatever comes back for the DLE ETX and the plain AT is
    // dropped unread.
    com_.ClearReceive();
    SendCommand(com_, "\x10\x03");
    ModemDelay(500, waiting_);
    com_.ClearReceive();
    SendCommand(com_, "AT");
    ModemDelay(200, waiting_);
    com_.ClearReceive();
    if (!Await(EchoOffStep())) return failed();
    com_.ClearReceive();
    if (!Await(VoiceModeStep())) return failed();
    com_.ClearReceive();
    if (!Await(CompressionStep(compression))) return failed();
    com_.ClearReceive();
    if (device_ == 1) Out("Telco Line\r\n");
    if (device_ == 0) Out("int. Speaker\r\n");
    Out("  Modem Init = ");
    host_.Flush();
    if (!Await(DeviceStep(device_))) return failed();
    com_.ClearReceive();
    // The first block is read before the modem is told to transmit, so an unreadable file is found
    // while no data is expected, and data is at hand when CONNECT comes.
    if (!ReadBlock()) return Outcome::ReadFailed;
    if (!Await(TransmitStep())) return failed();
    Out(last_ + "\r\n");
    com_.ClearReceive();
    DrawButton();
    return Outcome::Done;
  };

  Outcome outcome = setup();
  if (outcome == Outcome::Done) outcome = SendData();
  if (outcome == Outcome::DeviceFailed) {
    // Nothing more can go out: no closing dialogue.
    Report(outcome);
    return;
  }
  Report(outcome);
  Close();
  if (com_.Failed()) Report(Outcome::DeviceFailed);
}

}  // namespace

std::string NameAndExtension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void DrawEscapeButton(ConsoleOut& text, std::uint8_t normal) {
  constexpr std::uint8_t kButtonAttr = 0x2F;  // white on green
  text.Write("\r\n\r\n");
  text.Write(std::string(10, ' '));
  text.SetAttr(kButtonAttr);
  text.Write("  Escape  ");
  text.SetAttr(normal);
  text.Write("\xDC\r\n");  // the shadow: lower half block, then upper half blocks
  text.Write(std::string(11, ' ') + std::string(10, '\xDF'));
  text.GotoXY(1, text.WhereY() - 3);
}

void DrawPressedEscapeButton(ConsoleOut& text, std::uint8_t normal) {
  text.GotoXY(1, text.WhereY() + 2);
  text.Write(std::string(11, ' '));
  text.SetAttr(0x2F);
  text.Write("  Escape   ");
  text.SetAttr(normal);
  text.Write("\r\n" + std::string(23, ' '));
  text.GotoXY(text.WhereX(), text.WhereY() - 2);
}

DialogueStep EchoOffStep() { return {"AT E0", "OK", 10, true}; }
DialogueStep VoiceModeStep() { return {"AT+FCLASS=8 +VIP ", "OK", 300, true}; }
DialogueStep CompressionStep(std::uint8_t compression) {
  // One character, as the old dialogue sent it.
  return {"AT+VSM=" + std::string(1, static_cast<char>('0' + VsmNumber(compression))), "OK", 300, false};
}
// The playback's device choice is not the modem's own number: 1 becomes "AT+VLS=2" for the
// telephone line and 0 becomes "AT+VLS=16" for the speaker. The recording dialogue sends its
// device number unchanged.
DialogueStep DeviceStep(int outputDevice) {
  const char* device = outputDevice == 1 ? "2" : outputDevice == 0 ? "16" : "";
  return {std::string("AT+VLS=") + device, "VCON", 300, true};
}
DialogueStep TransmitStep() { return {"AT+VTX", "CONNECT", 300, true}; }

std::uint16_t PlayZvdOnModem(PlaybackHost& host, SerialPort& com, const ModemResults& modem,
                             const std::string& zvdName, int outputDevice) {
  if (!modem.ModemFound) return kCancel;
  // Asked before IsOpen, so that a failed line is reported with its own reason and not as a closed
  // port.
  if (com.Failed()) {
    host.Message(" The serial line failed:\r " + com.Failure() + " ", false);
    return kCancel;
  }
  if (!com.IsOpen()) {
    host.Message(" The modem's serial port\r is not open. ", false);
    return kCancel;
  }
  Playback(host, com, zvdName, outputDevice).Run();
  return kCancel;
}

}  // namespace varkel::modem
