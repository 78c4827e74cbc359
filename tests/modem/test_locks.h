// The ports the tests open are locked in a folder of their own, never in
// the system's lock folder.
#pragma once

#include <cstdlib>
#include <string>

namespace varkel::test {

inline void KeepLocksAway() {
  static const bool done = [] {
    if (std::getenv("VARKEL_LOCK_DIR") == nullptr) {
      const char* tmp = std::getenv("TMPDIR");
      std::string tmpl = std::string(tmp != nullptr ? tmp : "/tmp") + "/varkel-locks-XXXXXX";
      if (mkdtemp(tmpl.data()) != nullptr) setenv("VARKEL_LOCK_DIR", tmpl.c_str(), 0);
    }
    return true;
  }();
  (void)done;
}

}  // namespace varkel::test
