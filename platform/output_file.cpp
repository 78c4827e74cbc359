#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace varkel {
namespace {

std::error_code Errno(int e) { return {e, std::generic_category()}; }

// ---- The working files that a signal removes.
//
// A table of slots in chunks that are added as needed and never freed, so
// that a handler can walk it without locks at any size. Creating, renaming
// and removing a working file happens inside a Guard: the ending signals are
// blocked in that thread, and the handler first closes the table, then waits
// for every Guard under way, then removes what is registered. So no thread
// creates or renames a working file behind the handler's back.

constexpr int kChunkSlots = 64;

struct Chunk {
  std::atomic<char*> slots[kChunkSlots] = {};
  std::atomic<Chunk*> next{nullptr};
};

Chunk g_first_chunk;
std::mutex g_grow;
std::atomic<bool> g_closing{false};
std::atomic<int> g_busy{0};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class Guard {
 public:
  Guard() {
    sigset_t block;
    sigemptyset(&block);
    for (int s : kEndingSignals) sigaddset(&block, s);
    pthread_sigmask(SIG_BLOCK, &block, &saved_);
    g_busy.fetch_add(1);
    open_ = !g_closing.load();
  }
  ~Guard() {
    g_busy.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  // False once RemoveWorkingFiles has begun.
  bool Open() const { return open_; }

 private:
  sigset_t saved_;
  bool open_ = false;
};

// Takes ownership of `path` (malloc'ed); returns its slot.
int Register(char* path) {
  for (;;) {
    int base = 0;
    Chunk* last = nullptr;
    for (Chunk* c = &g_first_chunk; c; c = c->next.load()) {
      for (int i = 0; i < kChunkSlots; ++i) {
        char* expected = nullptr;
        if (c->slots[i].compare_exchange_strong(expected, path)) return base + i;
      }
      base += kChunkSlots;
      last = c;
    }
    std::lock_guard lock(g_grow);
    if (last->next.load() == nullptr) last->next.store(new Chunk);
  }
}

std::atomic<char*>& Slot(int slot) {
  Chunk* c = &g_first_chunk;
  for (; slot >= kChunkSlots; slot -= kChunkSlots) c = c->next.load();
  return c->slots[slot];
}

// Only inside an open Guard: the handler may be reading the path otherwise.
void Unregister(int slot) {
  if (slot < 0) return;
  std::free(Slot(slot).exchange(nullptr));
}

extern "C" void RemoveAndEnd(int sig) {
  RemoveWorkingFiles();
  // Ends with the signal, so that the caller sees why.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void RemoveWorkingFilesOnSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    signal(SIGXFSZ, SIG_IGN);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) != 0) continue;
      if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;  // ignored or claimed
      struct sigaction sa {};
      sa.sa_handler = RemoveAndEnd;
      sigemptyset(&sa.sa_mask);
      for (int s : kEndingSignals) sigaddset(&sa.sa_mask, s);
      sigaction(sig, &sa, nullptr);
    }
  });
}

namespace {

// ---- Names

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// Where writing `path` ends up: through symbolic links, also one that points
// at a file that does not exist yet. `found` tells whether it exists, and
// `st` is then what it is (the lookup that ended the walk).
std::string FollowLinks(std::string path, std::error_code& ec, bool& found, struct stat& st) {
  for (int hops = 0; hops < 40; ++hops) {
    found = ::lstat(path.c_str(), &st) == 0;
    if (!found || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0 || n == static_cast<ssize_t>(sizeof buf)) {
      ec = Errno(n < 0 ? errno : ENAMETOOLONG);
      return path;
    }
    std::string to(buf, static_cast<std::size_t>(n));
    path = to[0] == '/' ? to : FolderOf(path) + to;
  }
  ec = Errno(ELOOP);
  return path;
}

std::string TargetPathOf(std::string_view target, TargetNames names) {
  return names == TargetNames::kDos ? CreationPath(target) : std::string(target);
}

// ".NAME.varkel-PID-N" beside `target`, with NAME cut (at a character) so
// that the whole stays within the folder's name limit.
std::string WorkingName(const std::string& target, unsigned counter) {
  const std::string folder = FolderOf(target);
  const std::string base = target.substr(folder.size());
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".varkel-%ld-%u", static_cast<long>(::getpid()), counter);
  long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  const std::size_t room = static_cast<std::size_t>(limit) - 1 - std::strlen(suffix);
  std::size_t keep = std::min(base.size(), room);
  while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return folder + "." + base.substr(0, keep) + suffix;
}

// Gives the unnamed file open as `fd` the name `target`: a link straight to
// it when there was no target, else a link to a working name renamed over
// the target, as the named way does. Inside a Guard.
bool LinkInPlace(int fd, const std::string& target, bool replaces, bool only_new, std::error_code& ec) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  auto link_to = [&](const std::string& name) {
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  };
  if (!replaces) {
    const int e = link_to(target);
    if (e == 0) return true;
    if (e != EEXIST || only_new) {
      ec = Errno(e);
      return false;
    }
  }
  static std::atomic<unsigned> counter{0};
  for (;;) {
    const std::string name = WorkingName(target, counter++);
    const int e = link_to(name);
    if (e == EEXIST) continue;
    if (e != 0) {
      ec = Errno(e);
      return false;
    }
    if (::rename(name.c_str(), target.c_str()) == 0) return true;
    ec = Errno(errno);
    ::unlink(name.c_str());
    return false;
  }
}

}  // namespace

// ---- OutputFile

namespace {
thread_local std::function<void()> before_sync_wait;
}  // namespace

void BeforeSyncWait(std::function<void()> call) { before_sync_wait = std::move(call); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)),
      target_(std::move(other.target_)),
      mode_(other.mode_),
      modeGiven_(other.modeGiven_),
      working_(other.working_),
      unnamed_(other.unnamed_),
      replaces_(other.replaces_),
      onlyNew_(other.onlyNew_),
      slot_(other.slot_) {
  other.working_ = false;
  other.unnamed_ = false;
  other.slot_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    file_ = std::move(other.file_);
    target_ = std::move(other.target_);
    mode_ = other.mode_;
    modeGiven_ = other.modeGiven_;
    working_ = other.working_;
    unnamed_ = other.unnamed_;
    replaces_ = other.replaces_;
    onlyNew_ = other.onlyNew_;
    slot_ = other.slot_;
    other.working_ = false;
    other.unnamed_ = false;
    other.slot_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() { Discard(); }

OutputFile OutputFile::Create(std::string_view target, std::error_code& ec, const File* source,
                              TargetNames names, WorkingFile working) {
  ec.clear();
  RemoveWorkingFilesOnSignals();
  OutputFile out;
  if (target.empty()) {
    ec = Errno(ENOENT);
    return out;
  }
  // The link at Commit goes by the descriptor's name under /proc.
  static const bool can_link = ::access("/proc/self/fd", X_OK) == 0;
  bool unnamed = working != WorkingFile::kNamed && can_link;
  if (working == WorkingFile::kUnnamedNew && unnamed) {
    // No lookup of a name that is not there: in a folder that many jobs fill
    // at once, each one waits on the others' links.
    out.target_ = TargetPathOf(target, names);
    if (out.OpenUnnamed()) {
      out.onlyNew_ = true;
      return out;
    }
    unnamed = false;  // the folder has none: the named way
  }
  bool exists = false;
  struct stat st;
  out.target_ = FollowLinks(TargetPathOf(target, names), ec, exists, st);
  if (ec) return out;

  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      ec = Errno(EISDIR);
      return out;
    }
    if (!S_ISREG(st.st_mode)) {
      // A device or a FIFO is written in place, and never removed.
      const int fd = ::open(out.target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) ec = Errno(errno);
      else out.file_ = File::Adopt(fd, out.target_);
      return out;
    }
    struct stat src;
    if (source && ::fstat(source->Fd(), &src) == 0 && src.st_dev == st.st_dev &&
        src.st_ino == st.st_ino) {
      ec = SameFileError();
      return out;
    }
    // Renaming would replace a file the user may not write.
    if (::faccessat(AT_FDCWD, out.target_.c_str(), W_OK, AT_EACCESS) != 0) {
      ec = Errno(errno);
      return out;
    }
    if (!out.mode_) out.mode_ = st.st_mode & 07777;
    out.replaces_ = true;
  }

  if (unnamed && out.OpenUnnamed()) return out;

  static std::atomic<unsigned> counter{0};
  for (;;) {
    std::string name = WorkingName(out.target_, counter++);
    char* registered = strdup(name.c_str());
    if (!registered) {
      ec = Errno(ENOMEM);
      return out;
    }
    Guard guard;
    if (!guard.Open()) {
      std::free(registered);
      ec = Errno(EINTR);
      return out;
    }
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int e = errno;
      std::free(registered);
      if (e == EEXIST) continue;  // another program's working file
      ec = Errno(e);
      return out;
    }
    out.slot_ = Register(registered);
    out.file_ = File::Adopt(fd, std::move(name));
    out.working_ = true;
    return out;
  }
}

OutputFile OutputFile::StandardOutput() {
  RemoveWorkingFilesOnSignals();
  OutputFile out;
  out.file_ = File::StandardOutput();
  out.target_ = "-";
  return out;
}

bool OutputFile::OpenUnnamed() {
  const std::string folder = FolderOf(target_);
  // Any refusal (a file system without them, an old kernel) leaves the
  // named way, which reports a real fault itself.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  file_ = File::Adopt(fd, std::string());
  working_ = true;
  unnamed_ = true;
  return true;
}

bool OutputFile::Commit(std::error_code& ec) {
  ec.clear();
  if (!working_) return file_.Close(ec);
  // An unnamed file is linked by its descriptor, which stays open till then.
  const int fd = unnamed_ ? ::dup(file_.Fd()) : file_.Fd();
  if (fd < 0) {
    ec = Errno(errno);
    Discard();
    return false;
  }
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) ::close(fd);
    }
  } closer{fd, unnamed_};
  // The data on the disk before the name: a crash after the rename must not
  // leave an empty or partial file under the target's name.
  if (before_sync_wait) std::exchange(before_sync_wait, {})();
  if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) ec = Errno(errno);
  if (!ec && mode_ && ::fchmod(fd, *mode_) != 0) ec = Errno(errno);
  std::error_code closing;
  if (!file_.Close(closing) && !ec) ec = closing;
  if (!ec) {
    Guard guard;
    if (!guard.Open()) {
      ec = Errno(EINTR);
    } else if (!unnamed_ && ::rename(file_.Path().c_str(), target_.c_str()) != 0) {
      ec = Errno(errno);
    } else if (unnamed_ && !LinkInPlace(fd, target_, replaces_, onlyNew_, ec)) {
      // ec says why
    } else {
      Unregister(slot_);
      slot_ = -1;
      working_ = false;
      unnamed_ = false;
      return true;
    }
  }
  Discard();
  return false;
}

bool OutputFile::CommitNew(std::string_view name, std::error_code& ec) {
  ec.clear();
  if (!working_) {
    ec = Errno(EINVAL);
    return false;
  }
  // Synced and closed once; a name that is taken leaves it so for the next.
  if (file_.IsOpen()) {
    const int fd = file_.Fd();
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) ec = Errno(errno);
    if (!ec && modeGiven_ && ::fchmod(fd, *mode_) != 0) ec = Errno(errno);
    std::error_code closing;
    if (!file_.Close(closing) && !ec) ec = closing;
    if (ec) {
      Discard();
      return false;
    }
  }
  const std::string to(name);
  Guard guard;
  if (!guard.Open()) {
    ec = Errno(EINTR);
    return false;
  }
  int r = ::renameat2(AT_FDCWD, file_.Path().c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a link fails on an existing name too.
    r = ::link(file_.Path().c_str(), to.c_str());
    if (r == 0) ::unlink(file_.Path().c_str());
  }
  if (r != 0) {
    ec = Errno(errno);
    return false;
  }
  Unregister(slot_);
  slot_ = -1;
  working_ = false;
  target_ = to;
  return true;
}

bool OutputFile::Truncate(std::uint64_t size, std::error_code& ec) {
  ec.clear();
  if (::ftruncate(file_.Fd(), static_cast<off_t>(size)) != 0 ||
      ::lseek(file_.Fd(), static_cast<off_t>(size), SEEK_SET) < 0) {
    ec = Errno(errno);
    return false;
  }
  return true;
}

void OutputFile::Discard() {
  std::error_code ignored;
  file_.Close(ignored);
  if (!working_) return;
  working_ = false;
  if (unnamed_) {  // it goes with its last descriptor
    unnamed_ = false;
    return;
  }
  Guard guard;
  ::unlink(file_.Path().c_str());
  if (guard.Open()) Unregister(slot_);  // otherwise the handler may hold the path
  slot_ = -1;
}

bool IsSameFile(const File& open, std::string_view target, TargetNames names) {
  struct stat a, b;
  std::error_code ec;
  bool exists = false;
  const std::string path = FollowLinks(TargetPathOf(target, names), ec, exists, b);
  return !ec && exists && ::fstat(open.Fd(), &a) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::error_code SameFileError() { return std::make_error_code(std::errc::file_exists); }

void RemoveWorkingFiles() noexcept {
  g_closing.store(true);
  // A Guard is a few system calls long; a file system that hangs is not
  // waited for without end.
  for (int i = 0; i < 20000 && g_busy.load() != 0; ++i) {
    struct timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
  }
  for (Chunk* c = &g_first_chunk; c; c = c->next.load())
    for (auto& slot : c->slots)
      if (const char* p = slot.load()) ::unlink(p);
}

}  // namespace varkel
