#include "player/pcm_output.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <csignal>

namespace varkel {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void OnStopSignal(int sig) { stop_signal = sig; }

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Short enough that Ctrl-C is heard to stop at once, long enough that a
// busy machine does not starve the device.
constexpr unsigned kLatencyMicroseconds = 100000;

std::string DeviceError(const char* what, int err) {
  return std::string(what) + " the sound device \"" + kPlaybackDevice + "\": " + snd_strerror(err);
}

}  // namespace

void SilenceAlsaDiagnostics() { snd_lib_error_set_handler(QuietAlsa); }

bool StopRequested() { return stop_signal != 0; }
int StopSignal() { return stop_signal; }

void InstallStopHandlers() {
  struct sigaction sa = {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A reader of the shown text that went away is no reason to stop playing.
  std::signal(SIGPIPE, SIG_IGN);
}

PcmOutput::~PcmOutput() { Abandon(); }

bool PcmOutput::Open(std::string& error) {
  SilenceAlsaDiagnostics();
  // Opened non-blocking so that a card another program holds is reported
  // at once instead of waited for; played blocking.
  int err = snd_pcm_open(&pcm_, kPlaybackDevice, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err == 0) {
    err = snd_pcm_nonblock(pcm_, 0);
    if (err < 0) snd_pcm_close(pcm_);
  }
  if (err < 0) {
    pcm_ = nullptr;
    error = DeviceError("cannot open", err);
    return false;
  }
  rate_ = 0;
  return true;
}

PlayStatus PcmOutput::SetRate(unsigned rate, std::string& error) {
  if (rate == rate_) return PlayStatus::kOk;
  if (rate_ != 0) {
    // The samples at the old rate must be heard before the device changes.
    PlayStatus s = Drain(error);
    if (s != PlayStatus::kOk) return s;
    snd_pcm_hw_free(pcm_);
  }
  int err =
      snd_pcm_set_params(pcm_, SND_PCM_FORMAT_U8, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate,
                         1 /* resample in software where the card cannot */, kLatencyMicroseconds);
  if (err < 0) {
    error = "cannot play " + std::to_string(rate) + " samples per second on" + DeviceError("", err);
    rate_ = 0;
    return PlayStatus::kFailed;
  }
  rate_ = rate;
  return PlayStatus::kOk;
}

PlayStatus PcmOutput::Write(std::span<const std::uint8_t> samples, std::string& error) {
  while (!samples.empty()) {
    if (StopRequested()) return PlayStatus::kStopped;
    snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples.data(), samples.size());
    if (n >= 0) {
      samples = samples.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n == -EINTR || n == -EAGAIN) continue;
    // An underrun (the machine was busy) or a suspend: recover and go on.
    int err = snd_pcm_recover(pcm_, static_cast<int>(n), 1);
    if (err < 0) {
      error = DeviceError("cannot write to", err);
      return PlayStatus::kFailed;
    }
  }
  return StopRequested() ? PlayStatus::kStopped : PlayStatus::kOk;
}

PlayStatus PcmOutput::Drain(std::string& error) {
  if (StopRequested()) return PlayStatus::kStopped;
  int err = snd_pcm_drain(pcm_);
  if (StopRequested()) return PlayStatus::kStopped;
  if (err < 0 && err != -EINTR) {
    error = DeviceError("cannot play out", err);
    return PlayStatus::kFailed;
  }
  return PlayStatus::kOk;
}

PlayStatus PcmOutput::Finish(std::string& error) {
  if (rate_ == 0) return PlayStatus::kOk;
  return Drain(error);
}

void PcmOutput::Abandon() {
  if (!pcm_) return;
  snd_pcm_drop(pcm_);
  snd_pcm_close(pcm_);
  pcm_ = nullptr;
  rate_ = 0;
}

}  // namespace varkel
