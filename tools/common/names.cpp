#include "tools/common/names.h"

namespace varkel::tools {

namespace {
std::size_t NameStart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}
}  // namespace

bool NameHasDot(std::string_view path) {
  return path.find('.', NameStart(path)) != std::string_view::npos;
}

std::string CutAtDot(std::string_view path) {
  const auto dot = path.find('.', NameStart(path));
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

}  // namespace varkel::tools
