/*
 * Turns conversion results and usage errors into text on the console and an exit code for the
 * caller.
 */
#include "tools/common/report.h"

#include <cstdio>

#include "core/conversion_end.h"
#include "tools/common/screen.h"

namespace varkel::tools {

int FinishConversion(const VocCodec& codec, VocConvStatus status, const std::string& source) {
  const ConversionEnd end = EndOfConversion(codec, status, source);
  if (!end.message.empty()) std::fprintf(stderr, "%s\n", end.message.c_str());
  return end.exitCode;
}

std::string HelpText(const std::vector<std::string>& usage, std::string_view more) {
  std::string help;
  for (const std::string& line : usage) help += line + "\n";
  return help + "\n" + std::string(more);
}

int UsageFailure(std::string_view program, const std::vector<std::string>& usage, std::string_view why) {
  // With false, Usage returns instead of ending the program, so the reason can still be reported
  // after the usage lines.
  Usage(usage, false);
  return cli::UsageError(program, why);
}

}  // namespace varkel::tools
