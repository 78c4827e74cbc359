// The extension rules of Zvdpack and Zvdunpak, applied to the file name part
// of a path only, so that a folder with a dot in its name ("../voice/x") is
// not cut.
#pragma once

#include <string>
#include <string_view>

namespace varkel::tools {

// True when the file name part of `path` holds a '.'.
bool NameHasDot(std::string_view path);

// `path` cut before the first '.' of its file name part.
std::string CutAtDot(std::string_view path);

}  // namespace varkel::tools
