// The job-code table of the main program.
#include "app/jobs/adpcm_jobs.h"
#include "app/session.h"

namespace varkel::app {

void InstallJobs(Session& session) {
  session.Jobs.Register(1, ConvertZvdToVoc);
  session.Jobs.Register(3, ConvertVocToZvd);
  session.Jobs.Register(4, ConvertZvdToWav);
  session.Jobs.Register(5, ConvertWavToZvd);
}

}  // namespace varkel::app
