/*
 * Runs real child processes, mostly small shell scripts written to a temporary folder, and checks
 * what comes back. Each start yields a DOS-style error code, kept apart from the exit code of a
 * program that did run. Output is redirected to a file in the same folder and read back once the
 * child has ended. Some tests change PATH, the current folder or the environment of the test
 * process itself, so the fixture restores PATH and leaves the folder after each test.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace varkel {
namespace {

namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "varkel-proc-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    if (const char* p = std::getenv("PATH")) oldPath_ = p;
  }
  void TearDown() override {
    if (oldPath_) setenv("PATH", oldPath_->c_str(), 1);
    // A test may have made dir_ the current folder, so step out of it before it is deleted.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void WriteScript(const std::string& name, const std::string& body, bool executable = true) {
    // The unnamed stream closes at the end of this statement, so the whole script is written
    // before its mode is set and it is run.
    std::ofstream(Path(name)) << "#!/bin/sh\n" << body << "\n";
    ::chmod(Path(name).c_str(), executable ? 0755 : 0644);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(Path(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  std::optional<std::string> oldPath_;
};

TEST(DosError, FromErrno) {
  struct Case {
    int error, dos;
  } cases[] = {{0, 0},      {ENOENT, 2}, {ENOTDIR, 2}, {EACCES, 5}, {EPERM, 5},
               {ENOMEM, 8}, {EAGAIN, 8}, {ENOEXEC, 1}, {EIO, 1}};
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.error), c.dos) << c.error;
}

TEST_F(ProcessTest, ExitCodesAndSignals) {
  WriteScript("three", "exit 3");
  // $$ is the script's own process id, so it kills itself with signal 9. A death by signal is
  // reported as 128 plus the signal, here 137.
  WriteScript("killed", "kill -9 $$");
  auto r = RunProgram(Path("three"), {});
  EXPECT_EQ(r.DosError, 0);
  EXPECT_EQ(r.ExitCode, 3);
  r = RunProgram(Path("killed"), {});
  EXPECT_EQ(r.DosError, 0);
  EXPECT_EQ(r.ExitCode, 128 + 9);
}

TEST_F(ProcessTest, FailedStartsGiveDosCodes) {
  WriteScript("plain", "exit 0", false);
  auto r = RunProgram(Path("missing"), {});
  EXPECT_EQ(r.DosError, kDosNotFound);
  r = RunProgram(Path("plain"), {});
  EXPECT_EQ(r.DosError, kDosNoPermission);
  r = RunHelper("varkel-no-such-helper", {});
  EXPECT_EQ(r.DosError, kDosNotFound);
}

TEST_F(ProcessTest, ArgumentsAreNeverParsedByAShell) {
  // The brackets mark where each argument begins and ends, so a split argument or a lost empty one
  // would show.
  WriteScript("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
  const auto r = RunProgram(Path("args"), {"a b;c", "$(touch x)", "'q'", ""},
                            {.StdIn = "", .StdOut = Path("out"), .Environment = {}});
  ASSERT_EQ(r.DosError, 0);
  EXPECT_EQ(Read("out"), "[a b;c][$(touch x)]['q'][]");
  EXPECT_FALSE(fs::exists(Path("x")));
}

TEST_F(ProcessTest, RedirectsStandardInputAndOutput) {
  std::ofstream(Path("in")) << "hello\n";
  const auto r = RunProgram("/bin/cat", {}, {.StdIn = Path("in"), .StdOut = Path("out"), .Environment = {}});
  ASSERT_EQ(r.DosError, 0);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(Read("out"), "hello\n");
  // The output is created anew.
  std::ofstream(Path("in")) << "x";
  // "x" is shorter than the "hello\n" already in the file; without truncation the result would be
  // "xello\n".
  RunProgram("/bin/cat", {}, {.StdIn = Path("in"), .StdOut = Path("out"), .Environment = {}});
  EXPECT_EQ(Read("out"), "x");
}

TEST_F(ProcessTest, TheChildsEnvironmentIsChangedAsAsked) {
  setenv("VARKEL_TEST_KEPT", "kept", 1);
  setenv("VARKEL_TEST_GONE", "there", 1);
  setenv("VARKEL_TEST_NEW", "old", 1);
  // ${NAME-unset} prints "unset" only for a variable that does not exist, not for an empty one. An
  // Environment entry without "=" removes the variable; one with "=" sets it, split at the first
  // "=".
  const auto r = RunProgram("/bin/sh", {"-c", "printf '%s|%s|%s' \"$VARKEL_TEST_KEPT\" \"${VARKEL_TEST_GONE-unset}\" "
                                              "\"$VARKEL_TEST_NEW\""},
                            {.StdIn = "", .StdOut = Path("out"),
                             .Environment = {"VARKEL_TEST_GONE", "VARKEL_TEST_NEW=$(touch x) a=b"}});
  ASSERT_EQ(r.DosError, 0);
  EXPECT_EQ(Read("out"), "kept|unset|$(touch x) a=b");
  EXPECT_STREQ(std::getenv("VARKEL_TEST_GONE"), "there") << "our own environment stays";
  EXPECT_FALSE(fs::exists(Path("x")));
}

TEST_F(ProcessTest, HelpersAreNeverTakenFromTheCurrentFolder) {
  WriteScript("varkel-test-helper", "exit 7");
  fs::current_path(dir_);
  // By shell custom an empty PATH element means the current folder, and ":" holds two of them.
  for (const char* path : {"", ".", "./", ":", "relative/bin"}) {
    setenv("PATH", path, 1);
    EXPECT_FALSE(FindHelper("varkel-test-helper")) << path;
    EXPECT_FALSE(FindOnPath("varkel-test-helper")) << path;
  }
  setenv("PATH", ("/nonexistent:" + dir_).c_str(), 1);
  const auto found = FindHelper("varkel-test-helper");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, Path("varkel-test-helper"));
  EXPECT_EQ(RunHelper("varkel-test-helper", {}).ExitCode, 7);
  EXPECT_FALSE(FindHelper("../x"));  // a helper is a bare name
  EXPECT_EQ(FindOnPath(Path("varkel-test-helper")), Path("varkel-test-helper"));
}

TEST_F(ProcessTest, HelperFolderIsBesideTheProgram) {
  const auto dirs = HelperDirectories();
  ASSERT_EQ(dirs.size(), 2u);
  const auto exe = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(dirs[1], exe.parent_path().string());
  EXPECT_EQ(dirs[0], exe.parent_path().string() + "/../libexec/varkel");
}

TEST_F(ProcessTest, PollSeesTheEnd) {
  WriteScript("slow", "sleep 0.2; exit 4");
  ChildProcess child = StartProgram(Path("slow"), {});
  ASSERT_EQ(child.DosError(), 0);
  EXPECT_FALSE(child.Poll().has_value());
  EXPECT_EQ(child.Wait(), 4);
  // A child can be reaped only once, so the code that Wait got must be kept for later polls.
  EXPECT_EQ(child.Poll(), 4);
}

}  // namespace
}  // namespace varkel
