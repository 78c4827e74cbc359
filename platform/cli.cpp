#include "platform/cli.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace varkel::cli {

std::string VersionLine(std::string_view program, std::string_view version) {
  return std::string(program) + " (Varkel) " + std::string(version);
}

StandardOption FindStandardOption(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Words after "--" are operands, so a file named --help can still be passed. Before it, the
    // first match wins.
    if (a == "--") break;
    if (a == "--help" || a == "-h") return StandardOption::kHelp;
    if (a == "--version") return StandardOption::kVersion;
  }
  return StandardOption::kNone;
}

namespace {

int Answer(StandardOption which, std::string_view program, std::string_view help, std::string_view ownExitCodes,
           std::string_view version) {
  if (which == StandardOption::kVersion) {
    std::puts(VersionLine(program, version).c_str());
  } else {
    std::fwrite(help.data(), 1, help.size(), stdout);
    std::fputc('\n', stdout);
    // A program's own line for a code of the table says it for that program.
    const auto ownHas = [&](std::string_view row) {
      return ownExitCodes.starts_with(row) || ownExitCodes.find("\n" + std::string(row)) != std::string_view::npos;
    };
    const std::string_view table = kExitCodeHelp;
    for (std::size_t at = 0; at < table.size();) {
      const std::size_t end = table.find('\n', at) + 1;
      const std::string_view line = table.substr(at, end - at);
      if (!(line.starts_with("  ") && ownHas(line.substr(0, 5)))) std::fwrite(line.data(), 1, line.size(), stdout);
      at = end;
    }
    // An empty view may have no data at all, which fwrite must not get.
    if (!ownExitCodes.empty()) std::fwrite(ownExitCodes.data(), 1, ownExitCodes.size(), stdout);
  }
  return FinishOutput(program, kExitOk);
}

}  // namespace

std::optional<int> AnswerStandardOptions(int argc, const char* const* argv, std::string_view program,
                                         std::string_view help, std::string_view ownExitCodes,
                                         std::string_view version) {
  const StandardOption which = FindStandardOption(argc, argv);
  if (which == StandardOption::kNone) return std::nullopt;
  return Answer(which, program, help, ownExitCodes, version);
}

// The whole string must be a decimal number, so "12x" fails because `end` stops at the x. Except
// for an empty string, value is overwritten even when the result is false.
bool ParseNumber(const std::string& s, long low, long high, long& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtol(s.c_str(), &end, 10);
  return *end == '\0' && value >= low && value <= high;
}

int UsageError(std::string_view program, std::string_view why) {
  const int n = static_cast<int>(program.size());
  // A string_view need not end in a null byte, hence the explicit lengths.
  std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n", n, program.data(),
               static_cast<int>(why.size()), why.data(), n, program.data());
  return kExitUsage;
}

namespace {

// Every program answers these two the same way; they close its options' lines.
const Option kHelpOption{"help", 'h', {}, "this text", {}, {}};
const Option kVersionOption{"version", 0, {}, "the version", {}, {}};

std::string Label(const Option& o) {
  std::string label;
  if (o.shortName != 0) label = std::string("-") + o.shortName;
  if (!o.longName.empty()) label += (label.empty() ? "--" : ", --") + std::string(o.longName);
  if (!o.valueName.empty()) label += (label.empty() ? "" : " ") + std::string(o.valueName);
  return label;
}

void AppendOptionLines(std::string& out, const Option& o, std::size_t width) {
  const std::string label = Label(o);
  out += "  " + label + std::string(label.size() < width ? width - label.size() : 1, ' ');
  std::string_view help = o.help;
  for (std::size_t nl; (nl = help.find('\n')) != std::string_view::npos; help.remove_prefix(nl + 1)) {
    out.append(help.substr(0, nl));
    out += "\n" + std::string(width + 2, ' ');
  }
  out.append(help);
  out += '\n';
}

// Where the options' table has no such name: the reason for the user.
std::string UnknownOption(const CommandLine& line, std::string_view arg, int letter) {
  if (letter != 0 && !(arg.size() > 1 && arg[1] == letter)) return std::string("unknown option -") + char(letter);
  if (arg.substr(0, 2) == "--") {
    const std::string_view name = arg.substr(2, arg.find('=') - std::min(arg.find('='), std::size_t{2}));
    std::vector<std::string_view> matches;
    for (const Option& o : line.options)
      if (!o.longName.empty() && o.longName.starts_with(name)) matches.push_back(o.longName);
    for (const Option* o : {&kHelpOption, &kVersionOption})
      if (o->longName.starts_with(name)) matches.push_back(o->longName);
    if (matches.size() > 1 && !name.empty()) {
      std::string why = "--" + std::string(name) + " is ambiguous:";
      for (std::size_t i = 0; i < matches.size(); ++i) why += (i ? ", --" : " --") + std::string(matches[i]);
      return why;
    }
  }
  return "unknown option " + std::string(arg);
}

}  // namespace

std::string HelpText(const CommandLine& line) {
  std::string help(line.usage);
  for (const Option& o : line.options) AppendOptionLines(help, o, line.labelWidth);
  AppendOptionLines(help, kHelpOption, line.labelWidth);
  AppendOptionLines(help, kVersionOption, line.labelWidth);
  return help.append(line.epilogue);
}

std::optional<int> ReadCommandLine(const CommandLine& line, int argc, char** argv) {
  const std::string help = HelpText(line);
  if (auto code = AnswerStandardOptions(argc, argv, line.program, help, line.ownExitCodes, line.version))
    return code;

  // getopt_long's table: a short name is its own code, a long one alone
  // gets one past the letters.
  constexpr int kFirstLongOnly = 256;
  std::vector<const Option*> table;
  for (const Option& o : line.options)
    if (!o.longName.empty() || o.shortName != 0) table.push_back(&o);
  table.push_back(&kHelpOption);
  table.push_back(&kVersionOption);
  std::vector<std::string> names;
  names.reserve(table.size());
  std::vector<option> longs;
  std::string shorts = "-:";  // operands in order, a missing value told apart
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Option& o = *table[i];
    const int code = o.shortName != 0 ? o.shortName : kFirstLongOnly + static_cast<int>(i);
    if (o.shortName != 0) shorts += std::string(1, o.shortName) + (o.valueName.empty() ? "" : ":");
    if (o.longName.empty()) continue;
    names.emplace_back(o.longName);
    longs.push_back({names.back().c_str(), o.valueName.empty() ? no_argument : required_argument, nullptr, code});
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  auto option_of = [&](int code) -> const Option* {
    if (code >= kFirstLongOnly)
      return static_cast<std::size_t>(code - kFirstLongOnly) < table.size() ? table[code - kFirstLongOnly] : nullptr;
    for (const Option* o : table)
      if (code != 0 && o->shortName == code) return o;
    return nullptr;
  };
  auto take_operand = [&](const char* arg) -> std::optional<int> {
    if (!line.operand) return UsageError(line.program, std::string("unexpected ") + arg);
    if (const std::string why = line.operand(arg); !why.empty()) return UsageError(line.program, why);
    return std::nullopt;
  };

  opterr = 0;
  optind = 0;  // a fresh start, also for a second command line in one process
  for (;;) {
    const int at = optind == 0 ? 1 : optind;
    const int code = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      if (auto end = take_operand(optarg)) return end;
      continue;
    }
    const bool failed = code == '?' || code == ':';
    const Option* o = option_of(failed ? optopt : code);
    if (code == ':' && o)
      return UsageError(line.program,
                        o->wrongValue.empty() ? Label(*o) + " needs a value" : std::string(o->wrongValue));
    const std::string_view arg = at < argc ? argv[at] : "";
    // A value given to an option without one (--native=1) is no option of this program either.
    if (failed || !o)
      return UsageError(line.program, o ? "unknown option " + std::string(arg) : UnknownOption(line, arg, optopt));
    // Abbreviated: the whole words were answered before.
    if (o == &kHelpOption || o == &kVersionOption)
      return Answer(o == &kHelpOption ? StandardOption::kHelp : StandardOption::kVersion, line.program, help,
                    line.ownExitCodes, line.version);
    if (o->take && !o->take(o->valueName.empty() || !optarg ? std::string() : std::string(optarg))) {
      return UsageError(line.program,
                        o->wrongValue.empty() ? Label(*o) + " takes no such value" : std::string(o->wrongValue));
    }
  }
  for (int i = optind; i < argc; ++i)
    if (auto end = take_operand(argv[i])) return end;
  return std::nullopt;
}

int FinishOutput(std::string_view program, int code) {
  // Buffered text may meet a full disk only when flushed, so success is decided here; a failure
  // replaces the caller's code.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
  const int err = errno;
  std::fprintf(stderr, "%.*s: standard output: %s\n", static_cast<int>(program.size()), program.data(),
               std::strerror(err));
  return kExitWrite;
}

}  // namespace varkel::cli
