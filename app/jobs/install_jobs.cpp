// The job-code table of the main program.
#include "app/jobs/adpcm_jobs.h"
#include "app/jobs/celp_jobs.h"
#include "app/jobs/outside_jobs.h"
#include "app/jobs/playback_jobs.h"
#include "app/job_codes.h"
#include "app/session.h"
#include "player/soundcard.h"

namespace varkel::app {

// Pairs each job code with the function that does the work, so that a JobWindow can find it by
// code and run it. It has to run before a JobWindow is built, because the window looks its
// procedure up in its constructor. The sound card probe goes into the session too, wrapped because
// it takes no session.
void InstallJobs(Session& session) {
  session.Jobs.Register(kJobZvdToVoc, ConvertZvdToVoc);
  session.Jobs.Register(kJobVocToZvd, ConvertVocToZvd);
  session.Jobs.Register(kJobZvdToWav, ConvertZvdToWav);
  session.Jobs.Register(kJobWavToZvd, ConvertWavToZvd);
  session.Jobs.Register(kJobResampleVoc, ResampleVocJob);
  session.Jobs.Register(kJobWavToVoc, WavToVocOutside);
  session.Jobs.Register(kJobVocToWav, VocToWavOutside);
  session.Jobs.Register(kJobPlayVocSb, PlayVocOnSb);
  session.Jobs.Register(kJobPlayVocSpeaker, PlayVocOnSpeaker);
  session.Jobs.Register(kJobPlayWavSpeaker, PlayWavOnSpeaker);
  session.Jobs.Register(kJobCelpVocToZvd, CelpVocToZvd);
  session.Jobs.Register(kJobCelpZvdToVoc, CelpZvdToVoc);
  session.Device.ProbeSoundCard = [](Session&) { return ProbeSoundCard(); };
}

}  // namespace varkel::app
