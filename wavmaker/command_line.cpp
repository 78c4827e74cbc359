#include "wavmaker/command_line.h"

#include <cctype>

#include "platform/files.h"

namespace varkel::wave {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of s, read as far as digits go; large
// values saturate, which keeps them out of every valid range.
std::optional<unsigned> LeadingNumber(std::string_view s) {
  if (s.empty() || !IsDigit(s[0])) return std::nullopt;
  unsigned value = 0;
  for (char c : s) {
    if (!IsDigit(c)) break;
    value = value > 100000 ? value : value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// "ON" as the next two characters (the rest ignored), or exactly "OFF".
std::optional<bool> OnOff(std::string_view s) {
  if (s.substr(0, 2) == "ON") return true;
  if (s == "OFF") return false;
  return std::nullopt;
}

}  // namespace

bool ApplySwitch(std::string_view arg, WaveOptions& options) {
  if (arg.size() < 2) return false;
  std::string_view rest = arg.substr(2);
  switch (arg[1]) {
    case 'C': {
      auto n = LeadingNumber(rest);
      if (!n || (*n != 1 && *n != 2)) return false;
      options.channels = static_cast<std::uint16_t>(*n);
      return true;
    }
    case 'R': {
      auto n = LeadingNumber(rest);
      if (!n) return false;
      if (*n == 11) options.rate = 11025;
      else if (*n == 22) options.rate = 22050;
      else if (*n == 44) options.rate = 44100;
      else return false;
      return true;
    }
    case 'S':
    case 'L': {
      auto on = OnOff(rest);
      if (!on) return false;
      (arg[1] == 'S' ? options.expandSilence : options.expandLoops) = *on;
      return true;
    }
    default:
      return false;
  }
}

bool LooksLikePath(std::string_view arg) {
  if (ResolvePath(arg)) return true;
  // A name below an existing folder of the root ("/home/u/new.wav", or a
  // mistyped path) is a path too; "/SON/LON/R11/C1" starts with no folder.
  auto second = arg.find('/', 1);
  return second != std::string_view::npos && second > 1 && IsDirectory(arg.substr(0, second));
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const PathTest& isPath) {
  CommandLine cl;
  for (const std::string& raw : args) {
    std::string arg = UpperAscii(raw);
    if (arg == "-Y" || arg == "-N") {
      cl.overwrite = arg == "-Y";
      continue;
    }
    bool isSwitch = !arg.empty() && (arg[0] == '-' || (arg[0] == '/' && !isPath(raw)));
    if (isSwitch) {
      if (!ApplySwitch(arg, cl.options)) {
        cl.invalidSwitch = true;
        cl.badSwitch = raw;
        return cl;
      }
      continue;
    }
    cl.names.push_back(raw);
    if (!cl.source) {
      cl.source = arg;
      cl.rawSource = raw;
    } else if (!cl.target) {
      cl.target = arg;
      cl.rawTarget = raw;
    } else {
      cl.extra.push_back(arg);
    }
  }
  return cl;
}

std::string_view DirectoryPart(std::string_view name) {
  auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
}

std::string WithExtension(std::string_view name, std::string_view ext) {
  const std::size_t start = NameStart(name);
  const auto dot = ExtensionDot(name);
  if (dot == std::string_view::npos || (dot > start && name[dot - 1] == '.')) {
    return std::string(name) + std::string(ext);
  }
  return std::string(name.substr(0, dot)) + std::string(ext);
}

}  // namespace varkel::wave
