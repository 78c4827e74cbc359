// Zvdlist: lists the ZVD files of a folder with compression, size and
// playing time, and a total line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "core/zvd_info.h"
#include "platform/files.h"
#include "tools/common/screen.h"

namespace {

using namespace varkel;

// Code points, for padding names that are not ASCII.
std::size_t Width(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string PadRight(std::string s, std::size_t width) {
  const std::size_t w = Width(s);
  if (w < width) s.append(width - w, ' ');
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("Varkel Directory Lister V1.0\n"
                "Usage: zvdlist [MASK]\n"
                "Lists the ZVD files that match MASK (default *.ZVD, letter case does not\n"
                "matter; it may name a folder, as in voice/*.*) with their compression,\n"
                "data size and playing time, and a total line.\n");
    return 0;
  }
  const std::string mask = argc > 1 ? argv[1] : "*.ZVD";
  const std::string rule = tools::RepeatChar(57, 196);

  std::printf("\n Varkel Directory Lister  V1.0\n\n");
  std::printf("   Filename      Algorythm     Filesize    Playing Time\n");
  std::printf("%s\n", rule.c_str());

  std::error_code ec;
  long long total = 0;
  unsigned count = 0;
  // Described where they were found, listed by their bare names.
  for (const FoundFile& f : FindFiles(mask, ec)) {
    const ZvdInfo info = ReadZvdInfo(f.path);
    if (info.DataBytes <= 0) continue;
    ++count;
    total += info.DataBytes;
    std::printf("%s%s%6d Bytes %4d sec.\n", PadRight(f.name, 15).c_str(),
                PadRight(info.CompressionName, 15).c_str(), info.DataBytes, info.Seconds);
  }

  std::printf("%s\n", rule.c_str());
  std::printf("%lld bytes in %u files.\n", total, count);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zvdlist: standard output: %s\n", std::strerror(errno));
    return 4;
  }
  return 0;
}
