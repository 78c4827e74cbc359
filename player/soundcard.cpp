#include "player/soundcard.h"

#include <alsa/asoundlib.h>

#include "player/pcm_output.h"

namespace varkel {

bool ProbeSoundCard() {
  SilenceAlsaDiagnostics();
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, kPlaybackDevice, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err == 0) snd_pcm_close(pcm);
  // Read the configuration afresh next time: the probe runs again after the
  // setup dialog, and the user may have changed ~/.asoundrc meanwhile.
  snd_config_update_free_global();
  return err == 0;
}

}  // namespace varkel
