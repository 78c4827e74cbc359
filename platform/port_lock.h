// The lock that keeps two programs off one serial device: a UUCP lock file
// `LCK..<device name>` in /run/lock (or /var/lock), holding the owner's pid
// as ten characters and a newline, as the other serial programs of Linux
// write and read it. A lock whose process is gone is taken over. Where no
// lock folder can be written the lock is skipped quietly (the flock on the
// device still keeps programs of ours apart).
//
// VARKEL_LOCK_DIR names the one folder to use instead, for tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace varkel {

// The folders a lock file is looked for and made in, in order.
std::vector<std::string> LockFolders();

// "LCK..ttyS0" for /dev/ttyS0; a device below /dev/ keeps its sub-folders
// with "_" for "/" ("LCK..pts_3"). Symbolic links are followed first, so
// that two names of one device share a lock.
std::string LockFileName(const std::string& device);

class PortLock {
 public:
  PortLock() = default;
  PortLock(PortLock&& other) noexcept;
  PortLock& operator=(PortLock&& other) noexcept;
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  ~PortLock();

  // Takes the lock of `device`. False when another living process holds
  // it: HolderPid() and HolderName() then say who.
  bool Take(const std::string& device);
  // Removes the lock file, if this lock made it.
  void Release();

  // The lock file made, empty when none was (released, or skipped).
  const std::string& Path() const { return path_; }
  pid_t HolderPid() const { return holderPid_; }
  // The holder's program name as the system knows it ("zvdanswer"), or
  // empty when it cannot be read.
  const std::string& HolderName() const { return holderName_; }

 private:
  std::string path_;
  pid_t holderPid_ = 0;
  std::string holderName_;
};

}  // namespace varkel
