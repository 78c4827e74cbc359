/*
 * Plays a voice modem on the master side of a pseudo-terminal, from a thread of its own, while a
 * test or program uses the slave side. Each round of Run sends what is due (XON, rings, the next
 * piece of a reception) and then reads; OnByte treats a byte by the current mode, as a stop for a
 * reception, as voice data or as part of a command line, and OnCommandLine answers and then
 * switches modes. What the test's thread looks at is recorded under mu_ and handed out as copies.
 * Settle lets simulated time pass and holds the caller until the modem has caught up.
 */
#include "tests/modem/sim_modem.h"

#include "tests/modem/test_locks.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace varkel::test {
namespace {

constexpr std::uint8_t kDle = 0x10, kEtx = 0x03, kDc4 = 0x14, kXon = 0x11, kXoff = 0x13;
// How long a written answer may take to reach the program's side of the
// line on a loaded machine.
constexpr std::int64_t kUnderWayMs = 20;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Compares whole items, so "1.0" is not found through "1". In "0,2,8" the pieces start at 0, 2 and
// 4; after the last one start is past the size, which ends the loop.
bool ListHas(const std::string& list, const std::string& item) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (list.substr(start, end - start) == item) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// echo_ is taken from opt_ because options has already been moved from, so opt_ has to be declared
// before echo_.
SimModem::SimModem(SimOptions options) : opt_(std::move(options)), echo_(opt_.echoAtStart) {
  KeepLocksAway();
  termios raw{};
  cfmakeraw(&raw);
  cfsetspeed(&raw, B9600);
  char name[256] = {};
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  // A program the test starts must not inherit this end: with a copy open elsewhere, closing it
  // here would not hang up the line.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Never blocks the thread on a full line: a test that stops reading must
  // not keep the modem from ending.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The slave stays open here too. Reads on the master would otherwise fail once the program
  // closes its side, and Settle and SendReception ask this descriptor how much is still unread.
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  slavePath_ = name;
  // The most data bytes a reception can send, which tells Settle when nothing more is owed: 8000
  // bytes of data with a hang-up after 3000 give 3000. A negative hang-up count means none.
  recordLimit_ = opt_.recordData.size();
  if (opt_.recordHangUpAfter >= 0)
    recordLimit_ = std::min(recordLimit_, static_cast<std::size_t>(opt_.recordHangUpAfter));
  if (!opt_.clockFile.empty()) {
    const int fd = open(opt_.clockFile.c_str(), O_RDONLY | O_CLOEXEC);
    // Another process moves the clock by changing the number in the file, so the mapping is
    // shared. It outlives the descriptor, which is closed at once. The file must already hold the
    // number, as reading a mapping of an empty file raises SIGBUS.
    void* map = fd < 0 ? MAP_FAILED : mmap(nullptr, sizeof(std::int64_t), PROT_READ, MAP_SHARED, fd, 0);
    if (fd >= 0) close(fd);
    if (map == MAP_FAILED) throw std::runtime_error("cannot map the clock file " + opt_.clockFile);
    clockOffset_ = static_cast<const std::int64_t*>(map);
  }
  // Started last, since Run uses everything set up above.
  thread_ = std::thread([this] { Run(); });
}

SimModem::~SimModem() {
  stop_ = true;
  // The thread has to be over before the descriptors are closed and the clock is unmapped, because
  // it uses them all.
  if (thread_.joinable()) thread_.join();
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (clockOffset_) munmap(const_cast<std::int64_t*>(clockOffset_), sizeof(std::int64_t));
}

std::int64_t SimModem::LineMs() const {
  // From the first Settle on, line time is just the sum of the waits: three of 200 ms make 600,
  // however long they really took. Until then it is real time plus the offset in the clock file.
  if (settled_) return waitedMs_;
  return NowMs() + (clockOffset_ ? __atomic_load_n(clockOffset_, __ATOMIC_RELAXED) : 0);
}

std::size_t SimModem::DueLocked() const {
  // The caller holds mu_. At 2400 bytes a second, 500 ms make 1200 bytes due. A start later than
  // the present time counts as no time at all, since a negative span would become a huge size_t.
  const std::int64_t elapsed = std::max<std::int64_t>(0, LineMs() - receptionStartMs_);
  return static_cast<std::size_t>(elapsed * rate_ / 1000);
}

std::vector<std::string> SimModem::Commands() const {
  std::lock_guard lock(mu_);
  return commands_;
}
std::vector<std::uint8_t> SimModem::VoiceData() const {
  std::lock_guard lock(mu_);
  return voice_;
}
std::vector<std::uint8_t> SimModem::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}
int SimModem::Transmissions() const {
  std::lock_guard lock(mu_);
  return transmissions_;
}
int SimModem::Pauses() const {
  std::lock_guard lock(mu_);
  return pauses_;
}
bool SimModem::Echo() const { return echo_; }
std::vector<std::string> SimModem::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}
int SimModem::Stops() const {
  std::lock_guard lock(mu_);
  return stops_;
}
bool SimModem::TouchTones() const {
  std::lock_guard lock(mu_);
  return touchTones_;
}
int SimModem::Receptions() const {
  std::lock_guard lock(mu_);
  return receptions_;
}
std::vector<std::uint8_t> SimModem::DuringReception() const {
  std::lock_guard lock(mu_);
  return duringReception_;
}
std::vector<std::size_t> SimModem::ReceptionReads() const {
  std::lock_guard lock(mu_);
  return receptionReads_;
}
std::size_t SimModem::RecordSent() const {
  std::lock_guard lock(mu_);
  return recordSent_;
}

bool SimModem::WaitForCommands(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mu_);
  // The condition is checked before waiting, so commands that came earlier count. A command is
  // recorded before it is carried out, so its answer may not have gone out yet when this returns
  // true.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return commands_.size() >= n; });
}

void SimModem::WaitIdle(int quietMs, int timeoutMs) const {
  const std::int64_t start = NowMs(), end = start + timeoutMs;
  while (NowMs() < end) {
    {
      std::lock_guard lock(mu_);
      // Quiet is measured from the later of the last byte and the call itself, so a line long
      // silent is still watched for quietMs. If the timeout comes first, the function just
      // returns.
      if (NowMs() - std::max(lastByteMs_, start) >= quietMs) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void SimModem::Settle(std::int64_t timeoutMs) const {
  settled_ = true;
  // A pause needs this much simulated time as well as the real time Run checks. With a pause of
  // 500 ms, two waits of 200 are not enough and a third ends it.
  if (xonAtMs_ >= 0) pausedMs_ += timeoutMs;
  waitedMs_ += timeoutMs;
  const std::int64_t end = NowMs() + timeoutMs;
  for (;;) {
    {
      std::lock_guard lock(mu_);
      const std::int64_t xon = xonAtMs_;
      bool pending = false;
      // Run and the functions it calls close master_ under mu_, so the descriptor can't go away
      // during this poll.
      if (master_ >= 0 && !hungUp_) {
        pollfd p{master_, POLLIN, 0};
        pending = poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
      }
      // A reception whose data is due has answered only once some of it is
      // there to read.
      int queued = 0;
      const bool readable = ioctl(slave_, FIONREAD, &queued) == 0 && queued > 0;
      // A hang-up that is due has happened only once the line is closed.
      const bool hangUpDue = opt_.recordHangUpAfter >= 0 &&
                             recordSent_ >= static_cast<std::size_t>(opt_.recordHangUpAfter);
      // A reception owes something while part of a piece is unwritten, a hang-up is due, or fewer
      // bytes have gone out than line time asks for, up to recordLimit_.
      const bool owed =
          receptionOn_ && (sending_ || hangUpDue || recordSent_ < std::min(DueLocked(), recordLimit_));
      const bool waiting = owed && !readable;
      // An answer just written but not yet readable on the program's side
      // is under way; one the program has already taken costs this wait.
      const std::int64_t sent = sentAtMs_;
      const bool underWay = sent >= 0 && NowMs() - sent < kUnderWayMs && !readable;
      if (!busy_ && !pending && xon < 0 && !waiting && !underWay && !CallDue()) return;
    }
    if (NowMs() >= end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SimModem::HangUp() {
  std::lock_guard lock(mu_);
  // Only leaves a note: Run closes the line itself, so it is not closed in the middle of a read or
  // write there.
  hungUp_ = true;
}

void SimModem::Run() {
  std::uint8_t buf[512];
  while (!stop_) {
    {
      std::lock_guard lock(mu_);
      if (hungUp_ && master_ >= 0) {
        close(master_);
        master_ = -1;
      }
    }
    if (master_ < 0) {
      // After a hang-up the thread idles until the destructor stops it.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (xonAtMs_ >= 0 && NowMs() >= xonAtMs_ && (!settled_ || pausedMs_ >= opt_.xoffPauseMs)) {
      // Sent before the pause is over, so that a settling wait never sees
      // neither the pause nor its XON.
      xoffSent_ = false;
      Send(std::string(1, static_cast<char>(kXon)));
      xonAtMs_ = -1;
    }
    CallTick();
    if (receiving_) SendReception();
    if (master_ < 0) continue;
    // With data still to send the wait for input is 1 ms, so that the next piece follows soon.
    // Otherwise it is 5 ms, which also limits how late a ring or a stop is noticed.
    const bool sending = receiving_ && (!dataDone_ || !pending_.empty());
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, sending ? 1 : 5) <= 0 || !(p.revents & POLLIN)) continue;
    {
      std::lock_guard lock(mu_);
      // Set before the read, so that under the lock a byte from the program shows either as unread
      // input or as busy_. Settle could otherwise return between the read and the answer.
      busy_ = true;
    }
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0 && receiving_) {
      std::lock_guard lock(mu_);
      // Recorded before the bytes are handled, as the first of them may end the reception. The
      // whole read counts, with whatever follows the stopping byte.
      receptionReads_.push_back(static_cast<std::size_t>(n));
      duringReception_.insert(duringReception_.end(), buf, buf + n);
    }
    for (ssize_t i = 0; i < n && master_ >= 0; ++i) OnByte(buf[i]);
    {
      std::lock_guard lock(mu_);
      busy_ = false;
    }
  }
}

// Writes all of `bytes`, waiting (bounded) while the line is full.
void SimModem::WriteAll(const char* data, std::size_t size) {
  // The descriptor doesn't block, so a full line gives EAGAIN and is polled again every 10 ms.
  // After 2 s, or on another error, the rest is dropped.
  const std::int64_t end = NowMs() + 2000;
  while (size > 0 && master_ >= 0 && NowMs() < end) {
    ssize_t n = write(master_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd p{master_, POLLOUT, 0};
    poll(&p, 1, 10);
  }
}

void SimModem::Send(const std::string& bytes) {
  if (master_ < 0 || bytes.empty()) return;
  if (opt_.byteDelayMs <= 0) {
    WriteAll(bytes.data(), bytes.size());
  } else {
    for (char c : bytes) {
      WriteAll(&c, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(opt_.byteDelayMs));
    }
  }
  // Stamped after the last byte, so that Settle counts the time under way from the end of a slow
  // answer.
  sentAtMs_ = NowMs();
}

// The next piece of a reception: data shielded, events where they fall.
// Only what the line takes now is written; the rest waits in pending_.
void SimModem::SendReception() {
  if (pending_.empty() && !dataDone_) {
    const auto& data = opt_.recordData;
    // Adds the events that fall at or before pos, in the order of the list, so one listed behind a
    // later event waits for it. A position beyond the data counts as its end: with 100 bytes, an
    // event at 500 goes out after the hundredth.
    auto eventsAt = [&](std::size_t pos) {
      while (nextEvent_ < opt_.recordEvents.size() &&
             std::min(opt_.recordEvents[nextEvent_].after, data.size()) <= pos) {
        pending_ += static_cast<char>(kDle);
        pending_ += opt_.recordEvents[nextEvent_++].code;
      }
    };
    std::size_t pos = recordSent_ + pendingData_;
    std::size_t due;
    {
      std::lock_guard lock(mu_);
      due = DueLocked();
    }
    // At most 4096 bytes, and none before they are due: with 1200 sent and 1440 due, the piece is
    // 240 bytes. The inner max keeps the end from falling before pos.
    const std::size_t end = std::min({data.size(), pos + 4096, std::max(due, pos)});
    for (; pos < end; ++pos) {
      eventsAt(pos);
      if (opt_.recordHangUpAfter >= 0 && pos >= static_cast<std::size_t>(opt_.recordHangUpAfter)) break;
      pending_ += static_cast<char>(data[pos]);
      if (data[pos] == kDle) pending_ += static_cast<char>(kDle);
      ++pendingData_;
    }
    if (pos >= data.size()) {
      eventsAt(data.size());
      dataDone_ = true;
    } else {
      eventsAt(pos);  // those that fall before the next byte, due or not
    }
  }
  if (!pending_.empty()) {
    ssize_t n = write(master_, pending_.data(), pending_.size());
    if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
  }
  if (pending_.empty()) {
    std::lock_guard lock(mu_);
    // Counts data bytes only, without shielding or events, and only once the whole piece is
    // written.
    recordSent_ += pendingData_;
    pendingData_ = 0;
  }
  if (pending_.empty() && opt_.recordHangUpAfter >= 0 &&
      recordSent_ >= static_cast<std::size_t>(opt_.recordHangUpAfter)) {
    // A hang-up flushes the line: first let the other side read what it got.
    // (Bytes on their way through the pty do not count yet: empty for a while.)
    const std::int64_t end = NowMs() + 1000;
    int queued = 0, emptyFor = 0;
    while (emptyFor < 10 && NowMs() < end) {
      // Any unread byte starts the count again, so the line must look empty ten times running,
      // about 20 ms, before it is closed.
      emptyFor = ioctl(slave_, FIONREAD, &queued) == 0 && queued == 0 ? emptyFor + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard lock(mu_);
    close(master_);
    master_ = -1;
    hungUp_ = true;
    sending_ = false;
    receptionOn_ = false;
    return;
  }
  // Without endWithEtx the reception stays on after its data until a byte from the program stops
  // it. EndReception takes mu_ itself, so it is called before the lock below.
  if (pending_.empty() && dataDone_ && opt_.endWithEtx) EndReception();
  std::lock_guard lock(mu_);
  sending_ = receiving_ && !pending_.empty();
}

// DLE ETX and VCON: back in command mode.
void SimModem::EndReception() {
  receiving_ = false;
  pending_.clear();
  {
    std::lock_guard lock(mu_);
    sending_ = false;
    receptionOn_ = false;
    recordSent_ += pendingData_;
    pendingData_ = 0;
    ++receptions_;
  }
  Send(std::string{static_cast<char>(kDle), static_cast<char>(kEtx)});
  Answer({"VCON"});
}

void SimModem::Answer(const std::vector<std::string>& lines) {
  // The sleep holds up the modem's whole thread, so nothing is read or sent in the meantime.
  if (opt_.answerDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(opt_.answerDelayMs));
  std::string out;
  for (const std::string& line : lines) out += "\r\n" + line + "\r\n";
  Send(out);
}

void SimModem::OnByte(std::uint8_t b) {
  {
    std::lock_guard lock(mu_);
    received_.push_back(b);
    lastByteMs_ = NowMs();
  }
  if (receiving_) {
    // The 1496 stops at any byte but XON and XOFF (later models want DLE !).
    if (b != kXon && b != kXoff && !opt_.ignoreStop) EndReception();
    // The byte is used up here, whether it stopped the reception or was ignored; it doesn't become
    // part of a command line.
    return;
  }
  if (voiceData_) {
    // True when this byte completes a data byte. The bytes 41 10 10 42 (hex) give three of them,
    // 41 10 42; a DLE before any other code than DLE, DC4 or ETX is dropped with it.
    bool data = false;
    if (dle_) {
      dle_ = false;
      if (b == kDle) {
        data = true;
      } else if (b == kDc4) {
        // Stops the playing at once.
        voiceData_ = false;
        xonAtMs_ = -1;
        xoffSent_ = false;
        {
          std::lock_guard lock(mu_);
          ++transmissions_;
          ++stops_;
        }
        Answer({"VCON"});
      } else if (b == kEtx) {
        voiceData_ = false;
        // A pause still running is forgotten, or Run would later send an XON into command mode.
        xonAtMs_ = -1;
        xoffSent_ = false;
        {
          std::lock_guard lock(mu_);
          ++transmissions_;
        }
        Answer({"VCON"});
      }
    } else if (b == kDle) {
      dle_ = true;
    } else {
      data = true;
    }
    if (!data) return;
    {
      std::lock_guard lock(mu_);
      voice_.push_back(b);
    }
    ++dataBytes_;
    CallData();
    // dataBytes_ runs on from one transmission to the next, unlike playBytes_, so the hang-up may
    // fall in a later one.
    if (opt_.hangUpAfter >= 0 && dataBytes_ >= opt_.hangUpAfter) {
      std::lock_guard lock(mu_);
      close(master_);
      master_ = -1;
      hungUp_ = true;
      return;
    }
    // Counted from the last XOFF: bytes already under way when it went out
    // must not swallow the next pause on a loaded machine.
    if (opt_.xoffEvery > 0 && !xoffSent_ && dataBytes_ - lastXoffAt_ >= opt_.xoffEvery) {
      xoffSent_ = true;
      lastXoffAt_ = dataBytes_;
      {
        std::lock_guard lock(mu_);
        ++pauses_;
      }
      pausedMs_ = 0;
      Send(std::string(1, static_cast<char>(kXoff)));
      // With a negative pause no XON is planned, and the transmission stays held.
      if (opt_.xoffPauseMs >= 0) xonAtMs_ = NowMs() + opt_.xoffPauseMs;
    }
    return;
  }

  if (echo_ && !opt_.silent) Send(std::string(1, static_cast<char>(b)));
  if (b == '\r') {
    std::string line;
    line.swap(line_);
    OnCommandLine(std::move(line));
  } else if (b == 8) {
    if (!line_.empty()) line_.pop_back();
  } else if (b != '\n') {
    line_ += static_cast<char>(b);
  }
}

void SimModem::OnCommandLine(std::string line) {
  // Like a real modem, anything before "AT" is line noise.
  std::size_t at = Upper(line).find("AT");
  if (at == std::string::npos) return;
  std::string sent = line.substr(at);
  {
    std::lock_guard lock(mu_);
    commands_.push_back(sent);
  }
  changed_.notify_all();
  ++commandCount_;
  if (opt_.silent) return;
  // Compared as sent, with its case and spaces; such a command is still recorded and counted.
  if (std::find(opt_.unanswered.begin(), opt_.unanswered.end(), sent) != opt_.unanswered.end()) return;

  std::string rest;
  for (char c : Upper(sent.substr(2))) {
    if (c != ' ') rest += c;
  }
  std::vector<std::string> info;
  std::string result = "OK";
  bool error = false;
  bool connect = false;
  bool receive = false;
  std::size_t i = 0;
  auto digits = [&]() {
    std::string d;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) d += rest[i++];
    return d;
  };
  while (i < rest.size() && !error) {
    char c = rest[i];
    if (c == '+') {
      // An extended command reaches to the next plus sign: "+VSM=2+VIP" gives the name VSM with
      // the value 2, then VIP.
      std::size_t end = rest.find('+', i + 1);
      if (end == std::string::npos) end = rest.size();
      std::string ext = rest.substr(i + 1, end - i - 1);
      i = end;
      std::string name = ext.substr(0, ext.find('='));
      std::string value = ext.find('=') == std::string::npos ? "" : ext.substr(ext.find('=') + 1);
      if (name == "FCLASS") {
        if (value == "?") {
          info.push_back(opt_.classes);
        } else if (ListHas(opt_.classes, value)) {
          fclass_ = std::stoi(value);
        } else {
          error = true;
        }
      } else if (fclass_ != 8) {
        // The voice commands below need +FCLASS=8 first.
        error = true;
      } else if (name == "VIP" || name == "VSL") {
      } else if (name == "VSD") {
        std::size_t comma = value.find(',');
        auto inRange = [](const std::string& v, int high) {
          // Three digits at most keep stoi within range. "20,100" passes; "32,100" fails on the
          // first limit.
          return !v.empty() && v.size() <= 3 &&
                 std::all_of(v.begin(), v.end(), [](char d) { return std::isdigit(static_cast<unsigned char>(d)); }) &&
                 std::stoi(v) <= high;
        };
        error = comma == std::string::npos || !inRange(value.substr(0, comma), 31) ||
                !inRange(value.substr(comma + 1), 255);
      } else if (name == "VSM") {
        error = !(value == "1" || value == "2" || value == "3");
        if (!error) rate_ = 1200 * std::stoi(value);
      } else if (name == "VLS") {
        if (value == "?") {
          info.push_back(opt_.devices);
        } else if (value == "0") {
          speakerSet_ = false;
        } else if (ListHas(opt_.devices, value)) {
          // VTX and VRX are refused until a device is chosen here; device 2 also answers a ringing
          // call.
          speakerSet_ = true;
          result = "VCON";
          if (value == "2") CallAnswered();
        } else {
          error = true;
        }
      } else if (name == "VRX") {
        if (speakerSet_) {
          result = "CONNECT";
          receive = true;
        } else {
          error = true;
        }
      } else if (name == "VTX") {
        if (speakerSet_) {
          result = "CONNECT";
          connect = true;
        } else {
          error = true;
        }
      } else if (!CallCommand(name, value, result)) {
        error = true;
      }
    } else if (c == '&') {
      // Skips the sign and its letter, so the letter is at i - 1; the check covers a line that
      // ends with the sign.
      i += 2;
      if (i - 1 < rest.size() && rest[i - 1] == 'F') {
        echo_ = true;
        fclass_ = 0;
        speakerSet_ = false;
      }
      digits();
    } else if (c == 'S') {
      // A register, or one bit of it: S39.6=1.
      std::size_t end = ++i;
      while (end < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[end])) || rest[end] == '.' ||
                                   rest[end] == '=' || rest[end] == '?'))
        ++end;
      CallRegister(rest.substr(i, end - i));
      i = end;
    } else {
      ++i;
      std::string d = digits();
      switch (c) {
        case 'E': echo_ = d != "0"; break;
        case 'Z':
          echo_ = true;
          fclass_ = 0;
          speakerSet_ = false;
          break;
        case 'H':
          speakerSet_ = false;
          CallEnded();
          break;
        case 'I':
          if (d.empty() || d == "0") {
            info.push_back(opt_.ident);
          } else if (d == "1") {
            info.insert(info.end(), opt_.ident1.begin(), opt_.ident1.end());
          }
          break;
        default: break;
      }
    }
  }
  // The noise goes out ahead of the real answer: with 3, before those to the third, sixth and
  // ninth commands.
  if (opt_.noiseEvery > 0 && commandCount_ % opt_.noiseEvery == 0) Answer({opt_.noiseLine});
  if (error) {
    Answer({"ERROR"});
    return;
  }
  if (result.empty()) {
    // A tone: OK once it is over.
    toneAnswer_ = info;
    toneAnswer_.push_back("OK");
    return;
  }
  info.push_back(result);
  // CONNECT goes out before the mode changes below. This same thread reads the input, so no byte
  // is handled in between.
  Answer(info);
  if (connect) {
    voiceData_ = true;
    dle_ = false;
    // CallData compares a tone's play with plays_ - 1, so the first transmission after a call is
    // answered is number 0.
    ++plays_;
    playBytes_ = 0;
  }
  if (receive) {
    receiving_ = true;
    dataDone_ = false;
    nextEvent_ = 0;
    pending_.clear();
    pendingData_ = 0;
    std::lock_guard lock(mu_);
    recordSent_ = 0;
    sending_ = false;
    receptionOn_ = true;
    // Taken after CONNECT has been sent, so a delay in answering doesn't make data due early.
    receptionStartMs_ = LineMs();
  }
}

}  // namespace varkel::test
