// The simulated modem's calls: rings on the call's clock, the caller's
// lines, the answer by AT+VLS=2, the tones the caller makes while the modem
// plays, the message the caller speaks, and the hang-up.
#include <algorithm>
#include <string>

#include "tests/modem/sim_modem.h"

namespace varkel::test {

namespace {

constexpr char kDle = 0x10;

}  // namespace

std::int64_t SimModem::CallClock() const { return LineMs(); }

// A ring or a tone's end whose time has come but that has not gone out.
bool SimModem::CallDue() const {
  const std::int64_t ring = ringDueMs_, tone = toneDueMs_;
  if (ring < 0 && tone < 0) return false;
  const std::int64_t now = CallClock();
  return (ring >= 0 && now >= ring) || (tone >= 0 && now >= tone);
}

void SimModem::CallTick() {
  if (toneDueMs_ < 0 && call_ >= opt_.calls.size()) return;
  const std::int64_t now = CallClock();
  if (toneDueMs_ >= 0 && now >= toneDueMs_) {
    Answer(toneAnswer_);
    toneDueMs_ = -1;
  }
  if (call_ >= opt_.calls.size() || callActive_ || master_ < 0) return;
  const SimCall& call = opt_.calls[call_];
  if (callFrom_ < 0) {
    callFrom_ = now;
    ringsSent_ = 0;
    ringDueMs_ = now + call.startMs;
  }
  if (ringDueMs_ < 0 || now < ringDueMs_) return;
  if (call.rings > 0 && ringsSent_ >= call.rings) {
    {
      std::lock_guard lock(mu_);
      calls_.push_back("missed after " + std::to_string(ringsSent_) + " rings");
    }
    ++call_;
    callFrom_ = -1;
    ringDueMs_ = -1;
    return;
  }
  Answer({"RING"});
  ++ringsSent_;
  if (ringsSent_ == 1 && !call.callerLines.empty()) Answer(call.callerLines);
  ringDueMs_ = ringDueMs_ + call.ringIntervalMs;
}

void SimModem::CallAnswered() {
  if (call_ >= opt_.calls.size() || callActive_ || ringsSent_ == 0) return;
  const SimCall& call = opt_.calls[call_];
  callActive_ = true;
  ringDueMs_ = -1;
  plays_ = 0;
  tonesSent_.assign(call.playTones.size(), false);
  // What the caller says is what the next reception sends.
  opt_.recordData = call.message;
  opt_.recordEvents.clear();
  for (const SimCall::Event& e : call.messageEvents) opt_.recordEvents.push_back({e.after, e.code});
  opt_.recordHangUpAfter = call.messageHangUpAfter;
  opt_.endWithEtx = false;
  std::lock_guard lock(mu_);
  recordLimit_ = call.message.size();
  if (call.messageHangUpAfter >= 0)
    recordLimit_ = std::min(recordLimit_, static_cast<std::size_t>(call.messageHangUpAfter));
  calls_.push_back("answered after " + std::to_string(ringsSent_) + " rings");
}

void SimModem::CallEnded() {
  if (!callActive_) return;
  callActive_ = false;
  ++call_;
  callFrom_ = -1;
  std::lock_guard lock(mu_);
  calls_.back() += ", ended";
}

// A data byte of a transmission has arrived: the caller's tones that fall
// here go out.
void SimModem::CallData() {
  ++playBytes_;
  if (!callActive_) return;
  const SimCall& call = opt_.calls[call_];
  for (std::size_t i = 0; i < call.playTones.size(); ++i) {
    const SimCall::Tone& tone = call.playTones[i];
    if (tonesSent_[i] || tone.play != plays_ - 1 || tone.after > playBytes_) continue;
    tonesSent_[i] = true;
    std::string codes;
    for (char c : tone.codes) {
      codes += kDle;
      codes += c;
    }
    Send(codes);
  }
}

bool SimModem::CallCommand(const std::string& name, const std::string& value, std::string& result) {
  if (name != "VTS") return false;
  // [f1,f2,d]: d in tenths of a second.
  std::string v = value;
  if (v.size() >= 2 && v.front() == '[' && v.back() == ']') v = v.substr(1, v.size() - 2);
  const std::size_t last = v.rfind(',');
  if (last == std::string::npos || v.find(',') == last) return false;
  long tenths = 0;
  for (char c : v.substr(last + 1)) {
    if (c < '0' || c > '9' || tenths > 10000) return false;
    tenths = tenths * 10 + (c - '0');
  }
  toneDueMs_ = CallClock() + tenths * 100;
  result.clear();
  return true;
}

void SimModem::CallRegister(const std::string& setting) {
  std::lock_guard lock(mu_);
  if (setting == "39.6=1") touchTones_ = true;
  if (setting == "39.6=0") touchTones_ = false;
}

}  // namespace varkel::test
