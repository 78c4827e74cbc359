// The two inner loops that decide the coder's speed, each running several
// independent sums side by side, one per vector lane. Every lane forms its
// sum term by term in index order with plain multiplies and adds, so the
// result has the bits of the one-sum-at-a-time loop on any processor.
#pragma once

#include <cstddef>

namespace varkel::celp {

// Energy and correlation with t[0..47] of `vectors` groups of four 48-sample
// vectors. Lane j of group k at sample n is v[n * step_n + k * step_group + j];
// its sums go to energy[4k + j] and corr[4k + j].
void LaneSums(const double* v, std::ptrdiff_t step_n, std::ptrdiff_t step_group, int groups,
              const double* t, double* energy, double* corr);

// out[i] = sum over k = 0..taps-1 of h[k] * x[i - k], for i = 0..n-1;
// x[-taps+1 .. -1] must be readable.
void FirFilter(const double* h, int taps, const double* x, double* out, std::size_t n);

}  // namespace varkel::celp
