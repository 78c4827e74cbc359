// Four doubles side by side, for running independent sums in lanes. Each
// lane does plain IEEE multiplies and adds (no contraction), so a lane gives
// the bits of the same sum written out one term at a time.
#pragma once

#include <cstring>

namespace varkel::celp {

inline constexpr int kLanes = 4;
typedef double Vec __attribute__((vector_size(kLanes * sizeof(double))));

inline Vec Load(const double* p) {
  Vec v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(double* p, Vec v) { std::memcpy(p, &v, sizeof v); }
inline Vec Splat(double x) { return Vec{x, x, x, x}; }

}  // namespace varkel::celp
