/*
 * Checks how a result gets to its target: the bytes go to a working file, Commit puts them under
 * the name, and Discard or the destructor drops them and leaves an earlier target as it was.
 * Devices are the exception and are written in place. Written makes an uncommitted file, and
 * Entries lists the folder to show what is left over. The last tests end child processes by signal
 * or _exit, where no destructor helps, and look at the folder from the parent.
 */
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "folder_test.h"

namespace fs = std::filesystem;
using namespace varkel;

namespace {

class OutputPolicy : public test::FolderTest {
 protected:
  // Every name in the folder, hidden ones included.
  static std::vector<std::string> Entries(const fs::path& dir = ".") {
    // The order of a directory_iterator is unspecified, so the names are sorted for comparing.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Returns the file written but not committed; the caller commits it, or it is dropped when it
  // goes out of scope. It uses EXPECT because ASSERT needs a function that returns void. The null
  // argument means there is no source to compare the target with.
  static OutputFile Written(const std::string& target, const std::string& data,
                            TargetNames names = TargetNames::kDos, WorkingFile working = WorkingFile::kNamed) {
    std::error_code ec;
    OutputFile out = OutputFile::Create(target, ec, nullptr, names, working);
    EXPECT_FALSE(ec) << target << ": " << ErrorText(ec);
    if (!ec) out.Handle().Write(data.data(), data.size(), ec);
    EXPECT_FALSE(ec) << ErrorText(ec);
    return out;
  }
  static void Commit(OutputFile& out) {
    std::error_code ec;
    EXPECT_TRUE(out.Commit(ec)) << ErrorText(ec);
  }
};

TEST_F(OutputPolicy, TheTargetChangesOnlyAtCommit) {
  Touch("Greeting.zvd", "earlier");
  {
    OutputFile out = Written("GREETING.ZVD", "partial");
    EXPECT_EQ(out.TargetPath(), "Greeting.zvd");
    // The bytes go to another path, which is why the earlier content can still be read below.
    EXPECT_NE(out.Path(), out.TargetPath());
    EXPECT_EQ(Slurp("Greeting.zvd"), "earlier");
    EXPECT_EQ(Entries().size(), 2u);  // the working file beside it
  }
  // The scope ended without a Commit, so the destructor removed the working file.
  EXPECT_EQ(Entries(), std::vector<std::string>{"Greeting.zvd"});
  EXPECT_EQ(Slurp("Greeting.zvd"), "earlier");

  OutputFile out = Written("GREETING.ZVD", "new");
  Commit(out);
  EXPECT_EQ(Entries(), std::vector<std::string>{"Greeting.zvd"});
  EXPECT_EQ(Slurp("Greeting.zvd"), "new");
  out.Discard();  // after a commit: nothing to remove
  EXPECT_EQ(Slurp("Greeting.zvd"), "new");

  OutputFile fresh = Written("NONAME.VOC", "v");
  fresh.Discard();
  EXPECT_EQ(Entries(), std::vector<std::string>{"Greeting.zvd"});
}

TEST_F(OutputPolicy, AnUnnamedWorkingFileAppearsOnlyWholeUnderTheTarget) {
  // WorkingFile::kUnnamed keeps the data without a name in the folder until Commit, where kNamed
  // shows a second entry.
  auto unnamed = [](const std::string& target, const std::string& data) {
    return Written(target, data, TargetNames::kDos, WorkingFile::kUnnamed);
  };
  {
    OutputFile out = unnamed("fresh.zvd", "new");
    EXPECT_TRUE(Entries().empty());  // nothing in the folder while it is written
    Commit(out);
    EXPECT_EQ(Entries(), std::vector<std::string>{"fresh.zvd"});
    EXPECT_EQ(Slurp("fresh.zvd"), "new");
  }
  {
    // Both ways of dropping, by call and by destructor, leave the committed fresh.zvd alone.
    unnamed("gone.zvd", "dropped").Discard();
    OutputFile dropped = unnamed("fresh.zvd", "dropped");
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"fresh.zvd"});
  EXPECT_EQ(Slurp("fresh.zvd"), "new");

  // An earlier target is replaced and keeps its bits; one that appears while
  // the result is written is replaced as well; a link keeps pointing there.
  ::chmod("fresh.zvd", 0640);
  OutputFile replacing = unnamed("fresh.zvd", "replaced");
  // The name is free at this moment; the Touch below takes it before the Commit.
  OutputFile racing = unnamed("late.zvd", "ours");
  Touch("late.zvd", "theirs");
  fs::create_symlink("fresh.zvd", "link.zvd");
  // Resolves to fresh.zvd, as replacing does. It is committed last, so its text is the one that
  // stays.
  OutputFile through_link = unnamed("link.zvd", "through the link");
  Commit(replacing);
  Commit(racing);
  EXPECT_EQ(Slurp("late.zvd"), "ours");
  struct stat st;
  ASSERT_EQ(::stat("fresh.zvd", &st), 0);
  // The mask drops the file type from st_mode and keeps the permission and special bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp("fresh.zvd"), "replaced");
  Commit(through_link);
  EXPECT_TRUE(fs::is_symlink("link.zvd"));
  EXPECT_EQ(Slurp("fresh.zvd"), "through the link");
  // Nothing but the two results and the link: replacing left no helper name behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"fresh.zvd", "late.zvd", "link.zvd"}));
}

// A batch gives a job's place to the next file while the job's result waits
// for the disk: once per Commit, and before the result is under its name.
TEST_F(OutputPolicy, TheCallBeforeTheSyncComesOnceAndBeforeTheName) {
  int calls = 0;
  // Starts as true, so that false at the end proves the function ran and did not find the name.
  bool there = true;
  BeforeSyncWait([&] {
    ++calls;
    there = fs::exists("one.wav");
  });
  OutputFile one = Written("one.wav", "1", TargetNames::kLiteral, WorkingFile::kUnnamed);
  Commit(one);
  OutputFile two = Written("two.wav", "2", TargetNames::kLiteral, WorkingFile::kUnnamed);
  Commit(two);
  // Two commits but one call: the function given to BeforeSyncWait is used up by the first.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(there);
  EXPECT_EQ(Slurp("one.wav"), "1");
}

// A batch that found the name free: the result goes there, but a file that
// comes under the name while it is written stays, and ours leaves nothing.
TEST_F(OutputPolicy, AResultForAFreeNameNeverReplacesOneThatCameMeanwhile) {
  std::error_code ec;
  // With kUnnamedNew the name must still be free at Commit; kUnnamed would replace what came
  // meanwhile.
  OutputFile out = Written("free.wav", "ours", TargetNames::kLiteral, WorkingFile::kUnnamedNew);
  EXPECT_TRUE(Entries().empty());
  Commit(out);
  EXPECT_EQ(Slurp("free.wav"), "ours");

  OutputFile late = Written("late.wav", "ours", TargetNames::kLiteral, WorkingFile::kUnnamedNew);
  Touch("late.wav", "theirs");
  // The name is taken between Create and Commit, so only the Commit can notice it. The error is
  // file_exists, and the other file keeps its content.
  EXPECT_FALSE(late.Commit(ec));
  EXPECT_EQ(ec, std::errc::file_exists) << ErrorText(ec);
  EXPECT_EQ(Slurp("late.wav"), "theirs");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"free.wav", "late.wav"}));
}

TEST_F(OutputPolicy, AReplacedTargetKeepsItsPermissionBits) {
  Touch("shared.zvd", "old");
  ::chmod("shared.zvd", 0640);
  OutputFile out = Written("shared.zvd", "new");
  Commit(out);
  struct stat st;
  ASSERT_EQ(::stat("shared.zvd", &st), 0);
  // The working file is a new file, so the 0640 must have been carried over from the one it
  // replaced.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A moved file keeps its own bits instead.
  OutputFile moved = Written("shared.zvd", "moved");
  // Bits set by hand win over those of the target, which is still 0640 here.
  moved.SetMode(0604);
  Commit(moved);
  ASSERT_EQ(::stat("shared.zvd", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// The comparison goes by the file itself, not its name: another case, a link and a "./" path all
// lead to the open source. Create must refuse before it changes anything, since the source is
// still to be read.
TEST_F(OutputPolicy, TheSourceItselfIsRefused) {
  Touch("speech.voc", "source");
  fs::create_symlink("speech.voc", "link.voc");
  std::error_code ec;
  const File source = File::OpenRead("speech.voc", ec);
  ASSERT_FALSE(ec);
  for (const char* name : {"speech.voc", "SPEECH.VOC", "link.voc", "./speech.voc"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsSameFile(source, name));
    OutputFile out = OutputFile::Create(name, ec, &source);
    EXPECT_EQ(ec, SameFileError());
    EXPECT_FALSE(out.IsOpen());
  }
  // Taken literally, the capital spelling names no file here, so it cannot be the source.
  EXPECT_FALSE(IsSameFile(source, "SPEECH.VOC", TargetNames::kLiteral));
  EXPECT_FALSE(IsSameFile(source, "other.voc"));
  EXPECT_EQ(Slurp("speech.voc"), "source");
}

// The folder is case-sensitive, so a literal GREETING.VOC becomes a second file beside
// greeting.voc. With DOS names the same target finds the lower-case file and replaces it.
TEST_F(OutputPolicy, LiteralNamesDoNotFoldTheCase) {
  Touch("greeting.voc", "lower");
  OutputFile literal = Written("GREETING.VOC", "upper", TargetNames::kLiteral);
  Commit(literal);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"GREETING.VOC", "greeting.voc"}));
  EXPECT_EQ(Slurp("greeting.voc"), "lower");

  // Has to go first: an exact match would win over the other spelling.
  fs::remove("GREETING.VOC");
  OutputFile dos = Written("GREETING.VOC", "replaced");
  Commit(dos);
  EXPECT_EQ(Entries(), std::vector<std::string>{"greeting.voc"});
  EXPECT_EQ(Slurp("greeting.voc"), "replaced");
}

// The link is followed to its target, and the result is put there. Renaming over the link itself
// would turn it into a plain file and leave the store without the result.
TEST_F(OutputPolicy, ALinkIsReplacedWhereItPoints) {
  fs::create_directory("store");
  fs::create_symlink("store/later.voc", "dangling.voc");  // to a file that does not exist yet
  {
    OutputFile failed = Written("dangling.voc", "partial");
    // A link to a missing file is no device: it gets a working file, and dropping that leaves the
    // store empty.
    EXPECT_FALSE(failed.InPlace());
  }
  EXPECT_TRUE(Entries("store").empty());
  EXPECT_TRUE(fs::is_symlink("dangling.voc"));

  OutputFile out = Written("dangling.voc", "made");
  Commit(out);
  EXPECT_TRUE(fs::is_symlink("dangling.voc"));
  EXPECT_EQ(Slurp("store/later.voc"), "made");

  // Now the link's target exists, so this round replaces a file where the first one made it.
  OutputFile again = Written("dangling.voc", "replaced");
  Commit(again);
  EXPECT_TRUE(fs::is_symlink("dangling.voc"));
  EXPECT_EQ(Slurp("store/later.voc"), "replaced");
  EXPECT_EQ(Entries("store"), std::vector<std::string>{"later.voc"});
}

TEST_F(OutputPolicy, ADeviceIsWrittenInPlaceAndNeverRemoved) {
  // Through a link, so that a fault would remove the link, not the device.
  fs::create_symlink("/dev/null", "sink");
  {
    OutputFile out = Written("sink", "bytes");
    EXPECT_TRUE(out.InPlace());
    // After the move both objects are destroyed at the end of the scope, and one was discarded
    // before. None of that may remove the name.
    OutputFile moved = std::move(out);
    moved.Discard();
  }
  EXPECT_TRUE(fs::is_symlink("sink"));
  OutputFile out = Written("sink", "bytes");
  Commit(out);
  EXPECT_TRUE(fs::is_symlink("sink"));
  // Standard output has no name to put a result under, so it counts as in place too.
  EXPECT_TRUE(OutputFile::StandardOutput().InPlace());
}

// Create itself reports these, before any data is written, and leaves nothing in the folder.
TEST_F(OutputPolicy, TargetsThatCannotBeWritten) {
  fs::create_directory("folder");
  struct Case {
    const char* target;
    std::errc reason;
  } cases[] = {
      {"folder", std::errc::is_a_directory},
      {"missing/out.zvd", std::errc::no_such_file_or_directory},
      {"", std::errc::no_such_file_or_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::error_code ec;
    OutputFile out = OutputFile::Create(c.target, ec);
    EXPECT_EQ(ec, c.reason);
    EXPECT_FALSE(out.IsOpen());
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
}

TEST_F(OutputPolicy, TheLongestNameStillGetsAWorkingFile) {
  // The limit is asked of the file system in bytes, not characters. With a limit of 255 the names
  // below have 255, 255 and 254 bytes; the third has a two-byte character at offsets 240 and 241.
  const long limit = ::pathconf(".", _PC_NAME_MAX);
  for (const std::string& name : {std::string(static_cast<std::size_t>(limit), 'a'),
                                  std::string(static_cast<std::size_t>(limit) - 4, 'b') + ".zvd",
                                  // a cut in the middle of a character is no name to leave
                                  std::string(static_cast<std::size_t>(limit) - 1, 'c').replace(240, 2, "\xC3\xA4")}) {
    SCOPED_TRACE(name.size());
    OutputFile out = Written(name, "x");
    // A target that already fills the limit leaves no room to add to its name, so the working name
    // must be cut to fit.
    EXPECT_LE(fs::path(out.Path()).filename().string().size(), static_cast<std::size_t>(limit));
    Commit(out);
    EXPECT_EQ(Slurp(name), "x");
    fs::remove(name);
  }
  EXPECT_TRUE(Entries().empty());
}

TEST_F(OutputPolicy, AFileSizeLimitIsAWriteError) {
  Touch("keep.zvd", "the user's file");
  struct rlimit saved, small;
  getrlimit(RLIMIT_FSIZE, &saved);
  small = saved;
  // Only the soft limit is lowered; the hard one stays, so that the old value can be set again.
  small.rlim_cur = 1000;
  std::error_code ec;
  OutputFile out = OutputFile::Create("keep.zvd", ec);
  ASSERT_FALSE(ec);
  // The limit holds for the one write alone, as it applies to whatever else the process writes to
  // files. Of the 5000 bytes at most 1000 fit.
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string data(5000, 'x');
  const bool written = out.Handle().Write(data.data(), data.size(), ec);
  // Put back before the first check. Going past the limit also raises SIGXFSZ, which by default
  // ends the process, so getting here shows that it did not.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(written);
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_EQ(ErrorText(ec), "File too large");
  out.Discard();
  EXPECT_EQ(Entries(), std::vector<std::string>{"keep.zvd"});
  EXPECT_EQ(Slurp("keep.zvd"), "the user's file");
}

TEST_F(OutputPolicy, CommitNewNeverReplacesAndKeepsTheWorkForAnotherName) {
  Touch("TAKEN.ZVD", "the user's file");
  fs::create_directory("FOLDER.ZVD");
  // The first 8 bytes are "recorded"; the Truncate below drops the rest.
  OutputFile out = Written("NONAME.ZVD", "recorded, and a cut tail");
  std::error_code ec;
  ASSERT_TRUE(out.Truncate(8, ec)) << ErrorText(ec);
  for (const char* taken : {"TAKEN.ZVD", "FOLDER.ZVD"}) {
    // A refused name costs nothing: the working file stays, and the next name can be tried with
    // it. A folder under the name counts as taken, too.
    EXPECT_FALSE(out.CommitNew(taken, ec)) << taken;
    EXPECT_EQ(ec, std::errc::file_exists) << taken;
  }
  EXPECT_EQ(Slurp("TAKEN.ZVD"), "the user's file");
  ASSERT_TRUE(out.CommitNew("FREE.ZVD", ec)) << ErrorText(ec);
  // The target is now the name given to CommitNew, not the NONAME.ZVD the file was created for.
  EXPECT_EQ(out.TargetPath(), "FREE.ZVD");
  EXPECT_EQ(Slurp("FREE.ZVD"), "recorded");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"FOLDER.ZVD", "FREE.ZVD", "TAKEN.ZVD"}));
  out.Discard();
  EXPECT_EQ(Slurp("FREE.ZVD"), "recorded");
}

// The rest end the process: each runs in a child of its own.

// Threads that create, write and drop working files without pause, more of
// them at once than any fixed table would hold.
void Churn(std::atomic<bool>& go, int threads, int files_each) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    // t is copied, because the loop changes it while the threads start.
    pool.emplace_back([&go, t, files_each] {
      std::vector<OutputFile> open;
      std::error_code ec;
      for (int i = 0; i < files_each; ++i) {
        open.push_back(OutputFile::Create("out" + std::to_string(t) + "-" + std::to_string(i) + ".zvd", ec));
        if (ec) return;  // the table closed under us
        open.back().Handle().Write("data", 4, ec);
      }
      // Set by the first thread that has its files, so the signal can arrive while others are
      // still creating theirs.
      go = true;
      for (;;) {  // holds its files and keeps replacing one of them
        // The new working file is made before the assignment drops the old one, which keeps both
        // creating and removing under way when the signal comes.
        open[0] = OutputFile::Create("out" + std::to_string(t) + "-0.zvd", ec);
        if (ec) break;
      }
      // Stays here so that open is not destroyed: its destructor would remove the files and hide
      // whether the signal did.
      for (;;) pause();
    });
  }
  // A joinable std::thread that is destroyed ends the program with std::terminate, and a join
  // would never return.
  for (auto& th : pool) th.detach();
}

// Also false when earlier.zvd is gone: Slurp then gives an empty text, not "kept".
bool OnlyEarlierFilesLeft() {
  using test::FolderTest;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename() != "earlier.zvd") return false;
  return FolderTest::Slurp("earlier.zvd") == "kept";
}

TEST_F(OutputPolicy, ASignalRemovesEveryWorkingFile) {
  Touch("earlier.zvd", "kept");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    // The child must die of the signal itself: an exit with some code after the clean-up would not
    // pass KilledBySignal.
    EXPECT_EXIT(
        {
          std::error_code ec;
          OutputFile replacing = OutputFile::Create("earlier.zvd", ec);
          std::atomic<bool> go{false};
          Churn(go, 30, 20);  // 600 open at once
          while (!go) std::this_thread::yield();
          raise(sig);
          for (;;) pause();
        },
        ::testing::KilledBySignal(sig), "");
    // The child worked in this same folder, so the parent sees what it left.
    EXPECT_TRUE(OnlyEarlierFilesLeft());
  }
}

// The first child installs its handler before it creates a file, and that handler must stay in
// force. The second shows that RemoveWorkingFiles is final: a later Create fails with interrupted,
// and a pending Commit fails without touching the target.
TEST_F(OutputPolicy, ASignalTheProgramClaimedIsLeftToIt) {
  Touch("earlier.zvd", "kept");
  // The handler is a lambda without captures, so it reaches the path through a static pointer.
  // That points into out, which lives until the process ends.
  EXPECT_EXIT(
      {
        static const char* file_seen = nullptr;
        struct sigaction own {};
        own.sa_handler = [](int) {
          // The program's own ending: it removes the working files itself.
          const bool was_there = ::access(file_seen, F_OK) == 0;
          // The working file must still be there when the handler starts and be gone after this
          // call.
          RemoveWorkingFiles();
          // 3 means there before and gone after, 4 anything else; 5 below would mean that the
          // handler never ran. _exit runs no destructors, so the removal cannot be theirs.
          _exit(was_there && ::access(file_seen, F_OK) != 0 ? 3 : 4);
        };
        sigaction(SIGTERM, &own, nullptr);
        std::error_code ec;
        OutputFile out = OutputFile::Create("earlier.zvd", ec);
        file_seen = out.Path().c_str();
        raise(SIGTERM);
        _exit(5);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(OnlyEarlierFilesLeft());

  // Once they are removed, nothing new is created or put in place.
  EXPECT_EXIT(
      {
        std::error_code ec;
        OutputFile pending = OutputFile::Create("earlier.zvd", ec);
        pending.Handle().Write("new", 3, ec);
        RemoveWorkingFiles();
        OutputFile later = OutputFile::Create("later.zvd", ec);
        const bool refused = ec == std::errc::interrupted && !later.IsOpen();
        const bool kept = !pending.Commit(ec) && Slurp("earlier.zvd") == "kept";
        _exit(refused && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Nothing of pending or later may remain, though this child too left by _exit.
  EXPECT_TRUE(OnlyEarlierFilesLeft());
}

}  // namespace
