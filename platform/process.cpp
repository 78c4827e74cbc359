/*
 * Looks up executables, starts them and collects their exit status. A name goes through a
 * directory search to a full path, StartProgram turns path, arguments and options into one
 * posix_spawn call, and the returned ChildProcess carries either the error or the pid. That handle
 * reaps the child once, in Poll or Wait, and keeps the exit code for later calls; RunProgram and
 * RunHelper chain these steps and block until the end.
 */
#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace varkel {
namespace {

// The regular-file test is needed because directories usually carry the execute bit too and would
// pass access() alone.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string ExeDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length has to come from n.
  std::string path(buf, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  // A binary directly in "/" also gives an empty string, which HelperDirectories treats like an
  // unknown location.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// PATH entries that are absolute; empty and relative entries would mean the
// current directory, which is no place to run programs from.
std::vector<std::string> AbsolutePathEntries() {
  std::vector<std::string> dirs;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return dirs;
  std::string_view rest(path);
  // Splits at each colon: "/usr/bin::bin:/opt" gives "/usr/bin" and "/opt". The last entry has no
  // colon after it, so it is handled before the break.
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') dirs.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

std::optional<std::string> SearchIn(const std::vector<std::string>& dirs, std::string_view name) {
  for (const auto& dir : dirs) {
    std::string candidate = dir + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

int DosErrorFromErrno(int error) {
  switch (error) {
    case 0: return kDosOk;
    case ENOENT:
    case ENOTDIR: return kDosNotFound;
    case EACCES:
    case EPERM: return kDosNoPermission;
    case ENOMEM:
    case EAGAIN: return kDosNoMemory;
    default: return kDosOther;
  }
}

std::vector<std::string> HelperDirectories() {
  const std::string exe_dir = ExeDirectory();
  // With an empty directory the paths below would start at the root of the file system.
  if (exe_dir.empty()) return {};
  return {exe_dir + "/../libexec/varkel", exe_dir};
}

std::optional<std::string> FindHelper(std::string_view name) {
  // A slash would let a name such as "../x" leave the searched directories.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  if (auto found = SearchIn(HelperDirectories(), name)) return found;
  return SearchIn(AbsolutePathEntries(), name);
}

std::optional<std::string> FindOnPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    if (IsExecutableFile(path)) return path;
    return std::nullopt;
  }
  return SearchIn(AbsolutePathEntries(), name);
}

// The member defaults (pid_ -1) make the assignment skip its Wait.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Overwriting a running child blocks until it ends. The exchanges then leave other without a
    // pid, so its destructor does not wait for the same child.
    if (pid_ > 0 && !finished_) Wait();
    pid_ = std::exchange(other.pid_, -1);
    dosError_ = std::exchange(other.dosError_, kDosOther);
    errno_ = std::exchange(other.errno_, 0);
    finished_ = std::exchange(other.finished_, false);
    exitCode_ = std::exchange(other.exitCode_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !finished_) Wait();
}

int ChildProcess::DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137, which a plain exit with 137 gives as well.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::optional<int> ChildProcess::Poll() {
  if (finished_) return exitCode_;
  // A child that never started gives -1 and not nullopt, so a loop polling for the end stops.
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  // Set even when waitpid fails: after reaping, the system may reuse the pid, so it must not be
  // waited for again.
  finished_ = true;
  exitCode_ = r == pid_ ? DecodeStatus(status) : -1;
  return exitCode_;
}

int ChildProcess::Wait() {
  if (finished_) return exitCode_;
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  finished_ = true;
  exitCode_ = r == pid_ ? DecodeStatus(status) : -1;
  return exitCode_;
}

ChildProcess StartProgram(const std::string& path, const std::vector<std::string>& args,
                          const StartOptions& options) {
  ChildProcess child;

  std::vector<std::string> argv_store;
  argv_store.reserve(args.size() + 1);
  argv_store.push_back(path);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_store is complete, since a reallocation would leave them
  // dangling.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions); e != 0) {
    child.errno_ = e;
    child.dosError_ = DosErrorFromErrno(e);
    return child;
  }
  // The files are opened as part of the spawn, so a missing input file can come back as
  // kDosNotFound, just like a missing program.
  if (!options.StdIn.empty())
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.StdIn.c_str(),
                                     O_RDONLY, 0);
  if (!options.StdOut.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.StdOut.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0666);

  // The child starts with default signal handling, whatever the terminal
  // library installed in this process.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the signal mask survive an exec, unlike handlers, so both are reset
  // explicitly; without the flags below neither set is applied.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> env_store;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env_store.emplace_back(*e);
  for (const std::string& change : options.Environment) {
    // The "=" keeps a change to TERM from also matching TERMINFO. "LANG=C" and a bare "LANG" both
    // give "LANG=": old entries go, and only the first form adds a new one. Of two changes to one
    // name the later wins.
    const std::string name = change.substr(0, change.find('=')) + "=";
    std::erase_if(env_store, [&](const std::string& v) { return v.compare(0, name.size(), name) == 0; });
    if (change.find('=') != std::string::npos) env_store.push_back(change);
  }
  std::vector<char*> envp;
  for (auto& v : env_store) envp.push_back(v.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn returns the error number itself, so errno is not consulted; path is used as given,
  // without a PATH search.
  const int e = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  child.errno_ = e;
  child.dosError_ = DosErrorFromErrno(e);
  if (e == 0) child.pid_ = pid;
  return child;
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const StartOptions& options) {
  ChildProcess child = StartProgram(path, args, options);
  ProgramResult result;
  result.DosError = child.DosError();
  result.Errno = child.Errno();
  // After a failed start ExitCode keeps its -1.
  if (result.DosError == kDosOk) result.ExitCode = child.Wait();
  return result;
}

ProgramResult RunHelper(std::string_view name, const std::vector<std::string>& args,
                        const StartOptions& options) {
  const auto path = FindHelper(name);
  if (!path) {
    ProgramResult result;
    result.DosError = kDosNotFound;
    result.Errno = ENOENT;
    return result;
  }
  return RunProgram(*path, args, options);
}

}  // namespace varkel
