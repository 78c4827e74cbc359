// The CELP coder inside the voice data core's converters: VOC to CELP ZVD in
// VocToZvd (compression 3), and CELP ZVD to VOC and WAV, in-process.
#pragma once

#include "core/celp_coder.h"

namespace varkel::celp {

// The coder to open the converter units with; it keeps no state between
// conversions.
const CelpCoder& InProcessCelpCoder();

// The whole VOC to CELP ZVD conversion of one request, as the coder runs it.
// The bytes are those of celpin; unlike celpin, a file without the VOC
// signature and a refused sound block give the converter's statuses.
VocConvStatus EncodeVocToCelp(const CelpEncodeRequest& request);

}  // namespace varkel::celp
