/*
 * Finds where the file name starts with NameStart and searches for dots only from there on.
 */
#include "tools/common/names.h"

#include "platform/files.h"

namespace varkel::tools {

bool NameHasDot(std::string_view path) {
  return path.find('.', NameStart(path)) != std::string_view::npos;
}

std::string CutAtDot(std::string_view path) {
  const auto dot = path.find('.', NameStart(path));
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string IntoFolder(std::string_view path, std::string_view default_name) {
  if (path.empty() || (path.back() != '/' && !IsDirectory(path))) return std::string(path);
  std::string joined(path);
  if (joined.back() != '/') joined += '/';
  const auto slash = default_name.rfind('/');
  // Only the last component is joined: "a/b.voc" adds "b.voc". Without a slash, the whole default
  // name is used.
  joined += default_name.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return joined;
}

}  // namespace varkel::tools
