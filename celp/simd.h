// Four doubles side by side, for running independent sums in lanes. Each
// lane does plain IEEE multiplies and adds (no contraction), so a lane gives
// the bits of the same sum written out one term at a time.
#pragma once

#include <cstring>

namespace varkel::celp {

inline constexpr int kLanes = 4;
typedef double Vec __attribute__((vector_size(kLanes * sizeof(double))));

// Always inlined: the kernels are built once per instruction set, and a
// 32-byte vector passed across a call between the two would not agree on
// where it travels (register or memory).
#define VARKEL_LANE_FN inline __attribute__((always_inline))

VARKEL_LANE_FN Vec Load(const double* p) {
  Vec v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
VARKEL_LANE_FN void Store(double* p, Vec v) { std::memcpy(p, &v, sizeof v); }
VARKEL_LANE_FN Vec Splat(double x) { return Vec{x, x, x, x}; }

}  // namespace varkel::celp
