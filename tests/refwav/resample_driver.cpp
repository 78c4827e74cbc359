// Runs the VOC resampler on two file names for the tests:
//   refwav_resample SOURCE TARGET [VOLUME]
// Exit 0 when the job succeeded; otherwise its message on stderr and exit 1.
#include <cstdio>
#include <cstdlib>

#include "app/jobs/resample.h"
#include "core/progress.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: refwav_resample SOURCE TARGET [VOLUME]\n");
    return 2;
  }
  unsigned volume = argc == 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 10;
  varkel::NullProgress bar;
  varkel::ResampleResult result = varkel::ResampleVoc(argv[1], argv[2], volume, &bar);
  if (!result.Ok()) {
    std::fprintf(stderr, "%s\n", result.Message().c_str());
    return 1;
  }
  return 0;
}
