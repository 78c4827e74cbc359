// Prints "present" and exits 0 when ProbeSoundCard finds a device,
// otherwise prints "absent" and exits 3.
#include <cstdio>

#include "player/soundcard.h"

int main() {
  bool present = varkel::ProbeSoundCard();
  std::puts(present ? "present" : "absent");
  return present ? 0 : 3;
}
