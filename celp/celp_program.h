// What celpin and celpout share beyond the dialogue: refusing to write over
// the file being read.
#pragma once

#include <string_view>

#include "platform/files.h"

namespace varkel::celp {

// True when creating `name` would truncate the open file `in`.
bool IsSameFile(const File& in, std::string_view name);

}  // namespace varkel::celp
