// The ports the tests open are locked in a folder of their own, never in
// the system's lock folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace varkel::test {

// The folder goes when the test program ends (not a child it forked).
inline void KeepLocksAway() {
  static std::string folder;
  static pid_t owner = 0;
  static const bool done = [] {
    if (std::getenv("VARKEL_LOCK_DIR") == nullptr) {
      const char* tmp = std::getenv("TMPDIR");
      std::string tmpl = std::string(tmp != nullptr ? tmp : "/tmp") + "/varkel-locks-XXXXXX";
      if (mkdtemp(tmpl.data()) != nullptr) {
        folder = tmpl;
        owner = getpid();
        setenv("VARKEL_LOCK_DIR", folder.c_str(), 0);
        std::atexit([] {
          if (getpid() != owner) return;
          std::error_code ignored;
          std::filesystem::remove_all(folder, ignored);
        });
      }
    }
    return true;
  }();
  (void)done;
}

}  // namespace varkel::test
