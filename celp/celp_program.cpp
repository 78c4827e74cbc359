#include "celp/celp_program.h"

#include <sys/stat.h>

#include <string>

namespace varkel::celp {

bool IsSameFile(const File& in, std::string_view name) {
  struct stat a, b;
  const std::string path = CreationPath(name);
  if (::fstat(in.Fd(), &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace varkel::celp
