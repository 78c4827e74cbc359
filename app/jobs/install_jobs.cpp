// The job-code table of the main program.
#include "app/jobs/adpcm_jobs.h"
#include "app/jobs/celp_jobs.h"
#include "app/jobs/outside_jobs.h"
#include "app/jobs/playback_jobs.h"
#include "app/session.h"
#include "player/soundcard.h"

namespace varkel::app {

void InstallJobs(Session& session) {
  session.Jobs.Register(1, ConvertZvdToVoc);
  session.Jobs.Register(3, ConvertVocToZvd);
  session.Jobs.Register(4, ConvertZvdToWav);
  session.Jobs.Register(5, ConvertWavToZvd);
  session.Jobs.Register(2, ResampleVocJob);
  session.Jobs.Register(13, WavToVocOutside);
  session.Jobs.Register(14, VocToWavOutside);
  session.Jobs.Register(10, PlayVocOnSb);
  session.Jobs.Register(11, PlayVocOnSpeaker);
  session.Jobs.Register(12, PlayWavOnSpeaker);
  session.Jobs.Register(15, CelpVocToZvd);
  session.Jobs.Register(16, CelpZvdToVoc);
  InstallCelpHandOver(session);
  session.Device.ProbeSoundCard = [](Session&) { return ProbeSoundCard(); };
}

}  // namespace varkel::app
