#include "platform/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varkel::cli {

std::string VersionLine(std::string_view program, std::string_view version) {
  return std::string(program) + " (Varkel) " + std::string(version);
}

StandardOption FindStandardOption(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") return StandardOption::kHelp;
    if (a == "--version") return StandardOption::kVersion;
  }
  return StandardOption::kNone;
}

std::optional<int> AnswerStandardOptions(int argc, const char* const* argv, std::string_view program,
                                         std::string_view help, std::string_view ownExitCodes,
                                         std::string_view version) {
  switch (FindStandardOption(argc, argv)) {
    case StandardOption::kNone:
      return std::nullopt;
    case StandardOption::kHelp:
      std::fwrite(help.data(), 1, help.size(), stdout);
      std::fputc('\n', stdout);
      std::fwrite(kExitCodeHelp.data(), 1, kExitCodeHelp.size(), stdout);
      if (!ownExitCodes.empty()) std::fwrite(ownExitCodes.data(), 1, ownExitCodes.size(), stdout);
      break;
    case StandardOption::kVersion:
      std::puts(VersionLine(program, version).c_str());
      break;
  }
  return FinishOutput(program, kExitOk);
}

bool ParseNumber(const std::string& s, long low, long high, long& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtol(s.c_str(), &end, 10);
  return *end == '\0' && value >= low && value <= high;
}

int UsageError(std::string_view program, std::string_view why) {
  const int n = static_cast<int>(program.size());
  std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n", n, program.data(),
               static_cast<int>(why.size()), why.data(), n, program.data());
  return kExitUsage;
}

int FinishOutput(std::string_view program, int code) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
  const int err = errno;
  std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(program.size()), program.data(),
               std::strerror(err));
  return kExitWrite;
}

}  // namespace varkel::cli
