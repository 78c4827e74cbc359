/*
 * Forms energies, correlations and filter outputs in vector lanes, several accumulators at a time.
 * The two public functions cut the work into batches of four vectors and pass what is left to the
 * one-vector form of the same template; FirFilter ends with a scalar loop. The templates are
 * forced inline so that each clone compiles them for its own instruction set.
 */
#include "celp/celp_kernels.h"

#include "celp/code_basis.h"
#include "celp/simd.h"

// Built for the wider vector unit where the processor has one; the lanes
// compute the same bits either way.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(VARKEL_CELP_NO_CLONES)
#define VARKEL_CELP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VARKEL_CELP_CLONES
#endif

// The accumulators must stay in registers.
#define VARKEL_UNROLL _Pragma("GCC unroll 8")

namespace varkel::celp {

namespace {

// Takes G groups through the samples together, so one splat of t[n] serves all their lanes. Sample
// 0 seeds the sums, which is why the main loop starts at 1.
template <int G>
inline __attribute__((always_inline)) void GroupSums(const double* v, std::ptrdiff_t step_n,
                                                     std::ptrdiff_t step_group, const double* t,
                                                     double* energy, double* corr) {
  Vec e[G], c[G];
  const Vec t0 = Splat(t[0]);
  VARKEL_UNROLL
  for (int k = 0; k < G; ++k) {
    const Vec x = Load(v + k * step_group);
    e[k] = x * x;
    c[k] = x * t0;
  }
  // Samples must stay the outer, ascending loop: adding the terms in another order would change
  // the rounding.
  for (int n = 1; n < kSubframeLength; ++n) {
    const Vec tn = Splat(t[n]);
    VARKEL_UNROLL
    for (int k = 0; k < G; ++k) {
      const Vec x = Load(v + n * step_n + k * step_group);
      e[k] = e[k] + x * x;
      c[k] = c[k] + x * tn;
    }
  }
  VARKEL_UNROLL
  for (int k = 0; k < G; ++k) {
    Store(energy + kLanes * k, e[k]);
    Store(corr + kLanes * k, c[k]);
  }
}

template <int G>
inline __attribute__((always_inline)) void FirBlock(const double* h, int taps, const double* x,
                                                    double* out) {
  Vec acc[G];
  const Vec h0 = Splat(h[0]);
  VARKEL_UNROLL
  for (int k = 0; k < G; ++k) acc[k] = h0 * Load(x + kLanes * k);
  for (int t = 1; t < taps; ++t) {
    const Vec ht = Splat(h[t]);
    // Lane j of vector k builds out[4k + j], so the load steps back one sample per tap; at t = 3,
    // vector 0 reads x[-3..0].
    VARKEL_UNROLL
    for (int k = 0; k < G; ++k) acc[k] = acc[k] + ht * Load(x + kLanes * k - t);
  }
  VARKEL_UNROLL
  for (int k = 0; k < G; ++k) Store(out + kLanes * k, acc[k]);
}

}  // namespace

VARKEL_CELP_CLONES
void LaneSums(const double* v, std::ptrdiff_t step_n, std::ptrdiff_t step_group, int groups,
              const double* t, double* energy, double* corr) {
  constexpr int kBatch = 4;
  int k = 0;
  // The encoder's 25 direct groups run as six batches and one single, its 7 periodic groups as one
  // batch and three singles.
  for (; k + kBatch <= groups; k += kBatch) {
    GroupSums<kBatch>(v + k * step_group, step_n, step_group, t, energy + kLanes * k, corr + kLanes * k);
  }
  for (; k < groups; ++k) {
    GroupSums<1>(v + k * step_group, step_n, step_group, t, energy + kLanes * k, corr + kLanes * k);
  }
}

// With four lanes, n = 23 runs as one block of 16, one of 4 and 3 scalar steps. The output must
// not overlap x, because later sums read back up to taps - 1 earlier inputs.
VARKEL_CELP_CLONES
void FirFilter(const double* h, int taps, const double* x, double* out, std::size_t n) {
  constexpr std::size_t kBatch = 4 * kLanes;
  std::size_t i = 0;
  for (; i + kBatch <= n; i += kBatch) FirBlock<4>(h, taps, x + i, out + i);
  for (; i + kLanes <= n; i += kLanes) FirBlock<1>(h, taps, x + i, out + i);
  for (; i < n; ++i) {
    double acc = h[0] * x[i];
    // The cast makes i - k signed, so that k > i reaches the history before x instead of wrapping
    // to a huge index.
    for (int k = 1; k < taps; ++k) acc += h[k] * x[static_cast<std::ptrdiff_t>(i) - k];
    out[i] = acc;
  }
}

}  // namespace varkel::celp
