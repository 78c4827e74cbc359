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

// A second parameter that names a folder (an existing one, or any name ending
// in "/") takes the file under its default name: `path` joined with the file
// name part of `default_name`. Any other `path` is returned as it is.
std::string IntoFolder(std::string_view path, std::string_view default_name);

}  // namespace varkel::tools
