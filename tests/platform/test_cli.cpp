/*
 * Runs a small option table through ReadCommandLine and HelpText and checks the exit code, both
 * output streams and what the table's handlers stored. ReadWith builds an argv as main would get
 * it, captures the streams and calls the parser, whose handlers write into the Program that made
 * the table. An unset exit code means the program goes on, kExitUsage a refused command line,
 * kExitOk an answered help or version request.
 */
#include "platform/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace varkel::cli {
namespace {

// A program with a value option, two letters and two long names that share
// a start.
struct Program {
  // Set only after the value passed the check: "--bits 4" fails both comparisons and leaves it
  // empty.
  std::string bits;
  bool force = false;
  bool quiet = false;
  bool resample = false;
  std::string rate;
  std::vector<std::string> operands;

  // The handlers capture this, so the table must not outlive its Program. FILE has no name and no
  // handler and serves the help text alone; a letter of 0 means a long name only. The order of the
  // entries shows in the help and in the list of ambiguous names.
  CommandLine Line() {
    return CommandLine{
        "prog",
        "Usage: prog [OPTION]... FILE\n\n",
        {
            {{}, 0, "FILE", "the file", {}, {}},
            {"bits", 0, "2|3", "the width\nof a code",
             [this](const std::string& v) { return (v == "2" || v == "3") && !(bits = v).empty(); },
             "--bits takes 2 or 3"},
            {"force", 'f', {}, "replace", [this](const std::string&) { return force = true; }, {}},
            {"quiet", 'q', {}, "quiet", [this](const std::string&) { return quiet = true; }, {}},
            {"resample", 0, {}, "resample", [this](const std::string&) { return resample = true; }, {}},
            {"rate-of-the-target", 0, "N", "the rate", [this](const std::string& v) { return !(rate = v).empty(); },
             {}},
        },
        "\nMore text.\n",
        {},
        16,
        [this](const std::string& operand) {
          // A text returned here refuses the operand and becomes the error message; an empty one
          // accepts it.
          if (operand == "bad") return std::string("no bad files");
          operands.push_back(operand);
          return std::string();
        },
    };
  }
};

struct Read {
  std::optional<int> exit;
  std::string out, err;
};

// Takes the arguments by value because argv points into these strings. The program name goes in
// first: inserting after data() was taken would move the strings away from their pointers.
Read ReadWith(Program& p, std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is what main gets too; argc does not count it.
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Read r;
  r.exit = ReadCommandLine(p.Line(), static_cast<int>(args.size()), argv.data());
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// "--bi" is enough because no other name starts so, "-fq" is two letters in one word, and options
// still count after an operand. After "--" even "-q" is an operand, as are a lone "-" and an empty
// argument.
TEST(CommandLine, TakesOptionsTheGnuWay) {
  struct Case {
    std::vector<std::string> args;
    std::string bits;
    bool force, quiet;
    std::vector<std::string> operands;
  } cases[] = {
      {{"--bits", "3", "a"}, "3", false, false, {"a"}},
      {{"--bits=3", "a"}, "3", false, false, {"a"}},
      {{"--bi", "2", "a"}, "2", false, false, {"a"}},
      {{"-fq", "a"}, "", true, true, {"a"}},
      {{"b", "-q", "a"}, "", false, true, {"b", "a"}},
      {{"a", "--", "-q", "--bits"}, "", false, false, {"a", "-q", "--bits"}},
      {{"-", "", "--force"}, "", true, false, {"-", ""}},
  };
  for (const Case& c : cases) {
    // A fresh one for each case, since the handlers set flags and never clear them.
    Program p;
    const Read r = ReadWith(p, c.args);
    EXPECT_EQ(r.exit, std::nullopt) << c.args[0] << ": " << r.err;
    EXPECT_EQ(p.bits, c.bits) << c.args[0];
    EXPECT_EQ(p.force, c.force) << c.args[0];
    EXPECT_EQ(p.quiet, c.quiet) << c.args[0];
    EXPECT_EQ(p.operands, c.operands) << c.args[0];
  }
}

// A missing, wrong or empty value gives the option's own message. An unknown first letter is
// reported with its whole word, "-xyz", but in "-fx" the f is taken first and only "-x" is named.
TEST(CommandLine, WrongCommandLinesSayWhy) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bits"}, "--bits takes 2 or 3"},
      {{"--bits", "4", "a"}, "--bits takes 2 or 3"},
      {{"--bits="}, "--bits takes 2 or 3"},
      {{"--r", "a"}, "--r is ambiguous: --resample, --rate-of-the-target"},
      {{"--frobnicate=1"}, "unknown option --frobnicate=1"},
      {{"--force=yes"}, "unknown option --force=yes"},
      {{"-x", "a"}, "unknown option -x"},
      {{"-xyz"}, "unknown option -xyz"},
      {{"-fx"}, "unknown option -x"},
      {{"-5"}, "unknown option -5"},
      {{"a", "bad"}, "no bad files"},
  };
  for (const auto& [args, why] : cases) {
    Program p;
    const Read r = ReadWith(p, args);
    EXPECT_EQ(r.exit, kExitUsage) << args[0];
    EXPECT_EQ(r.err, "prog: " + why + "\nTry 'prog --help' for more information.\n") << args[0];
    EXPECT_EQ(r.out, "");
  }
}

TEST(CommandLine, HelpFollowsTheTable) {
  Program p;
  const std::string help =
      "Usage: prog [OPTION]... FILE\n"
      "\n"
      "  FILE            the file\n"
      "  --bits 2|3      the width\n"
      "                  of a code\n"
      "  -f, --force     replace\n"
      "  -q, --quiet     quiet\n"
      "  --resample      resample\n"
      "  --rate-of-the-target N the rate\n"
      "  -h, --help      this text\n"
      "  --version       the version\n"
      "\n"
      "More text.\n";
  // Descriptions start at column 18, two of indent and 16 of label, and a second line of text is
  // indented as far. A label too long for that, as the rate's, is followed by one space.
  EXPECT_EQ(HelpText(p.Line()), help);
  // Whole or abbreviated, and before any wrong option.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bits", "9", "--help"}, {"-h"}, {"--he"}, {"-qh"}}) {
    const Read r = ReadWith(p, args);
    EXPECT_EQ(r.exit, kExitOk) << args[0];
    EXPECT_EQ(r.out, help + "\n" + std::string(kExitCodeHelp)) << args[0];
  }
  for (const char* version : {"--version", "--vers"}) {
    const Read r = ReadWith(p, {version});
    EXPECT_EQ(r.exit, kExitOk);
    EXPECT_EQ(r.out, "prog (Varkel) " + std::string(kSuiteVersion) + "\n");
  }
}

}  // namespace
}  // namespace varkel::cli
