// What every program of the suite answers on its command line the same way:
// --help and -h, --version, a usage error, and one table of exit codes.
//
//   if (auto code = cli::AnswerStandardOptions(argc, argv, "zvdlist", kHelp)) return *code;
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel::cli {

inline constexpr std::string_view kSuiteVersion = "2.50";

// One table for every program.
enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,    // a wrong command line
  kExitSource = 2,   // a source missing or unreadable
  kExitRefused = 3,  // a source of a kind or rate the program does not take
  kExitWrite = 4,    // the output could not be written; nothing partial is left
};

// The table as --help ends with it (and the manual pages show it).
inline constexpr std::string_view kExitCodeHelp =
    "Exit codes:\n"
    "  0  success\n"
    "  1  wrong command line\n"
    "  2  a source missing or unreadable\n"
    "  3  a source refused (not of a kind or rate the program takes)\n"
    "  4  the output could not be written (nothing partial is left)\n";

// "zvdpack (Varkel) 2.50": the version the program's own banner or about box
// shows; a program without one gives the suite's.
std::string VersionLine(std::string_view program, std::string_view version = kSuiteVersion);

enum class StandardOption { kNone, kHelp, kVersion };

// The first --help, -h or --version among the arguments, up to a "--".
StandardOption FindStandardOption(int argc, const char* const* argv);

// Answers --help (help, then the exit-code table and a program's own codes
// after it, a line of its own taking the place of the table's for that code)
// or --version (with the program's version) on standard output.
// Returns the exit code when one of them was given, else nothing.
std::optional<int> AnswerStandardOptions(int argc, const char* const* argv, std::string_view program,
                                         std::string_view help, std::string_view ownExitCodes = {},
                                         std::string_view version = kSuiteVersion);


// "program: why" and a pointer to --help on standard error; kExitUsage.
int UsageError(std::string_view program, std::string_view why);

// A whole decimal number from low to high; false for anything else.
bool ParseNumber(const std::string& s, long low, long high, long& value);

// One option of a program's command line, and its lines in --help.
struct Option {
  std::string_view longName;  // "bits" for --bits; empty for a line of the help alone
  char shortName = 0;         // 'f' for -f, or 0
  // The value's name in --help ("2|3|celp"); an option without one takes no
  // value. A line of the help alone shows it as its label ("SRC DST").
  std::string_view valueName;
  std::string_view help;  // its lines in --help, '\n' between them
  // Takes the option; `value` is empty for one without a value. False when
  // the value is not one the option takes.
  std::function<bool(const std::string& value)> take;
  std::string_view wrongValue;  // the usage error of a wrong or missing value
};

// An Option's take for a switch: sets `flag`.
inline std::function<bool(const std::string&)> Sets(bool& flag) {
  return [&flag](const std::string&) { return flag = true; };
}

// An Option's take for a whole decimal number from low to high, put in `into`.
template <class T>
std::function<bool(const std::string&)> TakesNumber(long low, long high, T& into) {
  return [low, high, &into](const std::string& v) {
    long n;
    if (!ParseNumber(v, low, high, n)) return false;
    into = static_cast<T>(n);
    return true;
  };
}

// A program's command line: --help is `usage`, the options' lines (the
// labels in a column `labelWidth` wide) and `epilogue`, then the exit codes.
// -h, --help and --version are answered for every program.
struct CommandLine {
  std::string_view program;
  std::string_view usage;
  std::vector<Option> options;
  std::string_view epilogue;
  std::string_view ownExitCodes;
  std::size_t labelWidth = 16;
  // Each operand, in order; a reason it cannot be taken makes a usage error.
  std::function<std::string(const std::string& operand)> operand;
  std::string_view version = kSuiteVersion;  // what --version names
};

// The text --help writes before the exit codes.
std::string HelpText(const CommandLine& line);

// Reads the command line with GNU habits: --opt=value and --opt value,
// unambiguous abbreviations of long names, short options together (-fq),
// "--" ending the options. --help and --version anywhere before a "--" win
// over everything else. Returns the exit code when the program ends here
// (those two answered, or a usage error reported), else nothing.
std::optional<int> ReadCommandLine(const CommandLine& line, int argc, char** argv);

// Standard output flushed; kExitWrite with the reason on standard error when
// that failed (a full disk, a closed pipe), else `code`.
int FinishOutput(std::string_view program, int code);

}  // namespace varkel::cli
