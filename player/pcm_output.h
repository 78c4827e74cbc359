// The sound device: ALSA's "default" playback PCM, 8-bit unsigned mono.
#pragma once

#include <cstdint>
#include <span>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace varkel {

inline constexpr const char* kPlaybackDevice = "default";

// Keeps ALSA from writing its own diagnostics to stderr: the programs report
// failures themselves, in one line.
void SilenceAlsaDiagnostics();

enum class PlayStatus { kOk, kStopped, kFailed };

// Where played samples go. The players write to the sound device; tests may
// collect them instead.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // The samples that follow are at `rate`; earlier ones are played out first.
  virtual PlayStatus SetRate(unsigned rate, std::string& error) = 0;
  virtual PlayStatus Write(std::span<const std::uint8_t> samples, std::string& error) = 0;
  // Plays out what is still buffered.
  virtual PlayStatus Finish(std::string& error) = 0;
};

// Returns true once a stop was asked for (Ctrl-C, SIGTERM, SIGHUP): the
// players check it between writes, and a write blocked in the device is
// woken by the signal itself.
bool StopRequested();
// The signal that asked for the stop, 0 if none.
int StopSignal();
// Installs the handlers that set the stop request. No SA_RESTART, so that a
// wait inside the device returns at once.
void InstallStopHandlers();

class PcmOutput final : public SampleSink {
 public:
  PcmOutput() = default;
  PcmOutput(const PcmOutput&) = delete;
  PcmOutput& operator=(const PcmOutput&) = delete;
  ~PcmOutput() override;

  // Opens the playback device; false with the reason.
  bool Open(std::string& error);
  bool IsOpen() const { return pcm_ != nullptr; }

  PlayStatus SetRate(unsigned rate, std::string& error) override;
  PlayStatus Write(std::span<const std::uint8_t> samples, std::string& error) override;
  PlayStatus Finish(std::string& error) override;

  // Stops at once: what is buffered is dropped, the device is closed.
  void Abandon();

 private:
  PlayStatus Drain(std::string& error);

  snd_pcm_t* pcm_ = nullptr;
  unsigned rate_ = 0;
};

}  // namespace varkel
