// A plain, one-sum-at-a-time transcription of the CELP coder, written apart
// from celp/ and sharing only its tables: the vectorised coder must give its
// bytes exactly. Slow on purpose; for tests and the benchmark's check.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "celp/band_filter_taps.h"
#include "celp/code_basis.h"
#include "celp/code_gain_table.h"
#include "celp/pitch_gain_table.h"

namespace reference {

using namespace varkel::celp;

// A bit cursor over one 24-byte frame, most significant bit first, wrapping to byte 0 after bit
// 191. Put can set bits but not clear them, so writing starts from zeroed bytes. Put and Get share
// pos: use one object for writing or for reading, not both in turn.
struct Bits {
  std::array<std::uint8_t, 24> b{};
  int pos = 0;  // in bits
  void Put(std::uint32_t v, int w) {
    for (int i = w - 1; i >= 0; --i, ++pos) {
      if ((v >> i) & 1) b[(pos / 8) % 24] |= static_cast<std::uint8_t>(0x80 >> (pos % 8));
    }
  }
  std::uint32_t Get(int w) {
    std::uint32_t v = 0;
    for (int i = 0; i < w; ++i, ++pos) v = (v << 1) | ((b[(pos / 8) % 24] >> (7 - pos % 8)) & 1);
    return v;
  }
};

struct Filter {
  std::array<double, 46> line{};
  double operator()(double x) {
    for (int n = 45; n > 0; --n) line[n] = line[n - 1];
    line[0] = x;
    double s = 0;
    // The sum starts from the first product, not from 0 plus it, which would turn a negative zero
    // positive. Sums run from the newest sample to the oldest; another order could round
    // differently and change the output bytes.
    for (int n = 0; n < 46; ++n) s = n == 0 ? band_filter_taps[0] * line[0] : s + band_filter_taps[n] * line[n];
    return s;
  }
};

inline int Nearest(int v, const std::array<std::int32_t, 64>& t) {
  // The nearest entry, ties up: scan for the last entry whose midpoint with
  // the one below is reached.
  int best = 0;
  for (int i = 1; i < 64; ++i) {
    // Comparing doubled values avoids a fraction in the midpoint. Between entries 14 and 15 of the
    // pitch table, 1139 and 2277, the sum is 3416: v = 1708 reaches it and gives 15, v = 1707
    // gives 3414 and stays at 14. This needs a rising table.
    if (2 * v >= t[i - 1] + t[i]) best = i;
  }
  return best;
}

// What encoder and decoder must keep in step: the previous and current quantised reflections and
// the last 147 excitation samples. Both sides update it from transmitted values, so equal frames
// lead to equal states.
struct State {
  std::array<double, 10> kp{}, kc{};
  std::vector<double> u = std::vector<double>(147, 0.0);  // u[0] newest

  // Blends the previous and current reflections for subframe s, turns them into predictor
  // coefficients by step-up, then scales a[j] by 0.90625^j. With kp zero, kc[0] = 0.5 and s = 0,
  // k[0] is 0.125 and a[1] is 0.125 * 0.90625.
  std::array<double, 11> Coeffs(int s) const {
    static const double wp[4] = {0.75, 0.5, 0.25, 0}, wc[4] = {0.25, 0.5, 0.75, 1};
    std::array<double, 10> k;
    for (int i = 0; i < 10; ++i) k[i] = s == 3 ? kc[i] : wp[s] * kp[i] + wc[s] * kc[i];
    std::array<double, 11> a{};
    a[0] = 1;
    for (int i = 1; i <= 10; ++i) {
      // The inner loop needs a[i - j] from the previous order, which it would partly have
      // overwritten without this copy.
      std::array<double, 11> old = a;
      a[i] = k[i - 1];
      for (int j = 1; j < i; ++j) a[j] = old[j] + k[i - 1] * old[i - j];
    }
    double p = 1;
    std::array<double, 11> pw{};
    for (int j = 0; j <= 10; ++j, p *= 0.90625) pw[j] = p;
    for (int j = 1; j <= 10; ++j) a[j] *= pw[j];
    return a;
  }
  // The excitation T samples back. A lag below 48 runs out of history, so the vector repeats
  // itself: with T = 20, v[20] is v[0], which is u[19]. T must lie in 1 to 147.
  std::array<double, 48> Adaptive(int T) const {
    std::array<double, 48> v{};
    for (int n = 0; n < 48; ++n) v[n] = n < T ? u[T - 1 - n] : v[n - T];
    return v;
  }
  static std::array<double, 48> Code(std::uint32_t idx) {
    std::array<double, 48> c{};
    for (int n = 0; n < 48; ++n) {
      long s = 0;
      // Basis vector 0 goes with the top bit, bit 10. A clear bit subtracts its vector instead of
      // leaving it out.
      for (int b = 0; b < 11; ++b) s += ((idx >> (10 - b)) & 1) ? code_basis[b][n] : -code_basis[b][n];
      c[n] = static_cast<double>(s);
    }
    return c;
  }
  void Push(const std::array<double, 48>& e) {
    for (int n = 0; n < 48; ++n) {
      // Samples go in oldest first, so e[47] ends up as u[0] and the length stays 147.
      u.insert(u.begin(), e[n]);
      u.pop_back();
    }
  }
};

// Samples (8-bit) to frames.
inline std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> out;
  Filter f;
  std::array<double, 384> ring{};
  std::array<double, 11> d{};
  State st;
  bool half = false;
  std::uint64_t m = 0;
  for (std::uint64_t n = 0; n < in.size(); ++n) {
    // Maps 0..255 to -8160..8160, with 127 and 128 at -32 and 32. The ring offset puts sample 96
    // at slot 0, where the first window starts.
    ring[(n + 288) % 384] = f(64.0 * in[n] - 8160.0);
    // Frames come at n = 480, 672 and so on, so 480 samples or fewer give none. Sample n is
    // already stored: at n = 480 slot 0 holds sample 480 and slots 1 to 191 hold 97 to 287.
    // Storing after this test would change the window and the bytes.
    if (!(n >= 480 && (n - 96) % 192 == 0)) continue;
    const double* w = ring.data() + (half ? 192 : 0);
    half = !half;
    double R0 = 0;
    for (int i = 0; i < 192; ++i) R0 = i == 0 ? w[0] * w[0] : R0 + w[i] * w[i];
    std::array<double, 11> r{};
    r[0] = 1;
    for (int i = 1; i <= 10; ++i) {
      double s = 0;
      for (int j = 0; j < 192 - i; ++j) s = j == 0 ? w[0] * w[i] : s + w[j] * w[j + i];
      r[i] = s / R0;
    }
    Bits bits;
    bits.Put(1, 2);
    std::array<double, 11> a{};
    double E = 1;
    // Must come before the loop below overwrites kc, or Coeffs would blend the new reflections
    // with themselves.
    st.kp = st.kc;
    for (int i = 1; i <= 10; ++i) {
      double s = r[i];
      for (int j = 1; j < i; ++j) s += a[j] * r[i - j];
      double k = -s / E;
      std::array<double, 11> old = a;
      a[i] = k;
      for (int j = 1; j < i; ++j) a[j] = old[j] + k * old[i - j];
      E = (1 - k * k) * E;
      // The limit comes after a and E were updated, so the recursion goes on with the unlimited k.
      if (k >= 1) k = 0.99999;
      if (k <= -1) k = -0.99999;
      int q = static_cast<int>(std::floor(k * 64 + 0.5));
      // 0.99999 rounds to 64 and -0.99999 to -64, so both ends are cut to 63 in size; the encoder
      // does not send -64, though the field could hold it.
      q = q > 63 ? 63 : q < -63 ? -63 : q;
      st.kc[i - 1] = q / 64.0;
      bits.Put(static_cast<std::uint32_t>(q) & 0x7F, 7);
    }
    for (int s = 0; s < 4; ++s) {
      // Frame m codes samples 192(m + 1) onward. Subframes start at multiples of 48 in a ring of
      // 384, so none wraps inside its 48 samples.
      const double* x = ring.data() + (192 * (m + 1) + 48 * s + 288) % 384;
      auto A = st.Coeffs(s);
      std::array<double, 48> t;
      for (int i = 0; i < 48; ++i) {
        double acc = A[0] * d[0];
        for (int j = 1; j <= 10; ++j) acc += A[j] * d[j];
        // Computed before x[i] enters d, so t[i] is the prediction error of the sample before it.
        // The division by 4 is undone in Decode by 4 * yn.
        t[i] = acc / 4;
        for (int j = 10; j > 0; --j) d[j] = d[j - 1];
        d[0] = x[i];
      }
      double best = -1;
      int lag = 147;
      for (int T = 147; T >= 20; --T) {
        auto v = st.Adaptive(T);
        double e = 0, c = 0;
        for (int i = 0; i < 48; ++i) {
          e = i == 0 ? v[0] * v[0] : e + v[i] * v[i];
          c = i == 0 ? v[0] * t[0] : c + v[i] * t[i];
        }
        // Both branches give 4e where |c| = 2e. With an empty history e and c are 0, the second
        // branch is taken and 0 / 0 is avoided.
        double score = std::fabs(c) < 2 * e ? c * c / e : 2 * std::fabs(c);
        // A strict comparison on a falling T: ties keep the longer lag, and an all-zero history
        // gives 147.
        if (score > best) best = score, lag = T;
      }
      auto v = st.Adaptive(lag);
      double e = 0, c = 0;
      for (int i = 0; i < 48; ++i) {
        e = i == 0 ? v[0] * v[0] : e + v[i] * v[i];
        c = i == 0 ? v[0] * t[0] : c + v[i] * t[i];
      }
      if (e < 1) e = 1;
      double g = std::floor(c / e * 16384 + 0.5);
      g = g > 32767 ? 32767 : g < -32768 ? -32768 : g;
      int pgi = Nearest(static_cast<int>(g), pitch_gain_table);
      std::array<double, 48> p;
      for (int i = 0; i < 48; ++i) {
        p[i] = std::floor(v[i] * pitch_gain_table[pgi] / 16384 + 0.5);
        // The codebook search below works on what the rounded pitch part leaves over.
        t[i] -= p[i];
      }
      std::uint32_t idx = 0;
      for (int b = 0; b < 11; ++b) {
        double sum = 0;
        for (int i = 0; i < 48; ++i) sum = i == 0 ? t[0] * code_basis[b][0] : sum + t[i] * code_basis[b][i];
        // The signs are chosen one by one from the correlation with the target, zero counting as
        // plus.
        if (sum >= 0) idx |= 1u << (10 - b);
      }
      auto cv = State::Code(idx);
      double ce = 0, cc = 0;
      for (int i = 0; i < 48; ++i) {
        ce = i == 0 ? cv[0] * cv[0] : ce + cv[i] * cv[i];
        cc = i == 0 ? cv[0] * t[0] : cc + cv[i] * t[i];
      }
      double cg = 0;
      // A negative correlation leaves the gain at 0, so the entry nearest to zero is sent.
      if (cc >= 0) {
        if (ce < 1) ce = 1;
        cg = std::floor(cc / ce * 65536 + 0.5);
        if (cg > 32767) cg = 32767;
      }
      int cgi = Nearest(static_cast<int>(cg), code_gain_table);
      std::array<double, 48> ex;
      for (int i = 0; i < 48; ++i) ex[i] = p[i] + std::floor(cv[i] * code_gain_table[cgi] / 65536 + 0.5);
      // Uses the quantised gains, as Decode does, and must precede the next subframe, whose lag
      // search reads this excitation.
      st.Push(ex);
      bits.Put(idx, 11);
      bits.Put(static_cast<std::uint32_t>(cgi), 6);
      bits.Put(static_cast<std::uint32_t>(lag - 20), 7);
      bits.Put(static_cast<std::uint32_t>(pgi), 6);
    }
    out.insert(out.end(), bits.b.begin(), bits.b.end());
    ++m;
  }
  return out;
}

// Frames to samples (8-bit), 192 per whole frame.
inline std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& frames) {
  std::vector<std::uint8_t> out;
  State st;
  Filter f;
  std::array<double, 10> y{};
  // A last piece shorter than 24 bytes is ignored.
  for (std::size_t at = 0; at + 24 <= frames.size(); at += 24) {
    Bits bits;
    for (int i = 0; i < 24; ++i) bits.b[i] = frames[at + i];
    bits.Get(2);
    st.kp = st.kc;
    for (int i = 0; i < 10; ++i) {
      int q = static_cast<int>(bits.Get(7));
      if (q >= 64) q -= 128;
      st.kc[i] = q / 64.0;
    }
    for (int s = 0; s < 4; ++s) {
      auto A = st.Coeffs(s);
      // Declarators are evaluated from left to right, so these reads follow the order of Encode's
      // Puts.
      std::uint32_t idx = bits.Get(11), cgi = bits.Get(6), lag = bits.Get(7) + 20, pgi = bits.Get(6);
      auto v = st.Adaptive(static_cast<int>(lag));
      auto cv = State::Code(idx);
      std::array<double, 48> ex;
      for (int i = 0; i < 48; ++i) {
        ex[i] = std::floor(v[i] * (pitch_gain_table[pgi] / 16384.0) + 0.5) +
                std::floor(cv[i] * (code_gain_table[cgi] / 65536.0) + 0.5);
      }
      st.Push(ex);
      for (int i = 0; i < 48; ++i) {
        double acc = A[1] * y[0];
        for (int j = 2; j <= 10; ++j) acc += A[j] * y[j - 1];
        double yn = ex[i] - acc;
        for (int j = 9; j > 0; --j) y[j] = y[j - 1];
        y[0] = yn;
        double z = f(4 * yn);
        // NaN fails both comparisons of the limiter and has no defined conversion to int, so it
        // must leave before them.
        if (std::isnan(z)) {
          out.push_back(128);
          continue;
        }
        z = z > 8191 ? 8191 : z < -8192 ? -8192 : z;
        int vv = static_cast<int>(std::floor(z + 0.5));
        // Steps of 64 map to one byte value: z = 63.5 rounds to 64 and gives 129, z = -0.6 rounds
        // to -1, whose shift stays -1, and gives 127.
        out.push_back(static_cast<std::uint8_t>((vv >> 6) + 128));
      }
    }
  }
  return out;
}

}  // namespace reference
