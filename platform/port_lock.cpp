#include "platform/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace varkel {
namespace {

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  // The folder is everyone's: a link or a FIFO in a lock's place is not followed or waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return text;
  char buf[128];
  ssize_t n;
  while (text.size() < 4096 && ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// The pid in a lock file: an ASCII line as written today ("      1234\n",
// or unpadded); four binary bytes as some old programs wrote it. A file of
// four bytes is taken as text only when it reads as such a line whole, since
// a binary pid may well begin with a byte that is a digit. 0 when it holds
// neither.
pid_t LockPid(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  std::size_t end = i;
  while (end != std::string::npos && end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  const bool line = i != std::string::npos && end > i &&
                    (end == text.size() || (end + 1 == text.size() && text[end] == '\n'));
  if (line || (text.size() != 4 && i != std::string::npos && end > i)) {
    long pid = 0;
    for (; i < end && pid < INT_MAX / 10; ++i) pid = pid * 10 + (text[i] - '0');
    return static_cast<pid_t>(pid);
  }
  if (text.size() == 4) {
    int pid = 0;
    std::memcpy(&pid, text.data(), 4);
    return pid > 0 ? pid : 0;
  }
  return 0;
}

bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The lock file with our pid, made whole before it appears under its name,
// so that a reader never finds it empty.
int MakeLock(const std::string& folder, const std::string& path) {
  char content[16];
  std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(getpid()));
  const std::string temp = folder + "/LTMP." + std::to_string(getpid());
  // A new file of our own: whatever another left under that name (a link
  // to a file of ours, say) is removed, never written through.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST && unlink(temp.c_str()) == 0)
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  const bool written = write(fd, content, 11) == 11;
  const int writeError = errno;
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    return writeError == 0 ? EIO : writeError;
  }
  const int linked = link(temp.c_str(), path.c_str());
  const int err = linked == 0 ? 0 : errno;
  unlink(temp.c_str());
  return err;
}

}  // namespace

std::vector<std::string> LockFolders() {
  if (const char* dir = std::getenv("VARKEL_LOCK_DIR"); dir != nullptr && *dir != '\0') return {dir};
  return {"/run/lock", "/var/lock"};
}

std::string LockFileName(const std::string& device) {
  std::string path = device;
  if (char* real = realpath(device.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  std::string name;
  if (path.rfind("/dev/", 0) == 0) {
    name = path.substr(5);
    for (char& c : name)
      if (c == '/') c = '_';
  } else {
    name = path.substr(path.find_last_of('/') + 1);
  }
  return "LCK.." + name;
}

PortLock::PortLock(PortLock&& other) noexcept
    : path_(std::exchange(other.path_, {})), holderPid_(other.holderPid_), holderName_(std::move(other.holderName_)) {}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, {});
    holderPid_ = other.holderPid_;
    holderName_ = std::move(other.holderName_);
  }
  return *this;
}

PortLock::~PortLock() { Release(); }

bool PortLock::Take(const std::string& device) {
  Release();
  holderPid_ = 0;
  holderName_.clear();
  const std::string name = LockFileName(device);
  for (const std::string& folder : LockFolders()) {
    if (access(folder.c_str(), W_OK) != 0) continue;
    const std::string path = folder + "/" + name;
    // Twice at most: a stale lock is removed once and the lock made anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int err = MakeLock(folder, path);
      if (err == 0) {
        path_ = path;
        return true;
      }
      if (err != EEXIST) return true;  // a folder we cannot use after all: no lock
      const pid_t pid = LockPid(ReadSmallFile(path));
      if (pid == getpid()) {
        path_ = path;
        return true;
      }
      if (Alive(pid)) {
        holderPid_ = pid;
        holderName_ = ReadSmallFile("/proc/" + std::to_string(pid) + "/comm");
        while (!holderName_.empty() && (holderName_.back() == '\n' || holderName_.back() == '\r'))
          holderName_.pop_back();
        return false;
      }
      unlink(path.c_str());  // the holder is gone
    }
    return true;
  }
  return true;
}

void PortLock::Release() {
  if (path_.empty()) return;
  // Only a lock that is still ours: a lock taken over by another after ours
  // was thought stale stays.
  if (LockPid(ReadSmallFile(path_)) == getpid()) unlink(path_.c_str());
  path_.clear();
}

}  // namespace varkel
