#include "core/adpcm_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace varkel {

namespace {

struct LevelShape {
  std::size_t beam;   // paths kept
  std::size_t delay;  // codes held back
};

// By level: each keeps twice the paths and takes about twice the time.
// A narrow beam gains nothing from a delay beyond about 20 samples, the
// wider ones up to 32 (3-bit codes stop at 21, the 64 bits of a path).
constexpr std::array<LevelShape, AdpcmSearchEncoder::kMaxLevel + 1> kLevels = {{
    {1, 1}, {2, 16}, {4, 16}, {8, 20}, {16, 32}, {32, 32}, {64, 32}}};

// The rank of a candidate: the squared error of the decoder's output, and
// below it the squared distance of the bare predictor from the source. The
// output moves in steps of 256; below that the predictor tells which path
// gets there sooner. Without it, a small step ties every code, the first
// wins, and the step never grows: the search follows nothing.
constexpr std::int64_t kOutputWeight = 16;

constexpr int kWindow = 3;  // codes weighed for each path

constexpr std::int64_t kBarred = std::numeric_limits<std::int64_t>::max();
constexpr int kIndexBits = 11;  // candidates of one sample: 256 paths of 8 codes
constexpr std::int64_t kCostCeiling = (std::int64_t{1} << (63 - kIndexBits)) - 1;

// The decoder's output for this predictor, less the source, on the 16-bit
// scale: the predictor limited to 14 bits, its top 8 bits, times 256.
inline std::int64_t OutputError(std::int32_t predictor, std::int32_t x) {
  return (std::clamp(predictor, -8192, 8191) >> 6) * 256 - x;
}

// What one sample adds to a candidate's rank.
inline std::int64_t Rank(std::int32_t predictor, std::int32_t x) {
  const std::int64_t e = OutputError(predictor, x);
  const std::int64_t f = predictor * 4 - 128 - x;
  return e * e * kOutputWeight + f * f;
}

// Paths that meet keep only the better: paths whose predictors lie within
// 16 of each other (a quarter of the output's step) with steps alike to a
// quarter of an octave sound the same from here on, and the beam is better
// spent on paths that differ.
constexpr int kMergePredictorShift = 4;
constexpr int kMergeStepBits = 2;

inline std::uint32_t MergeKey(std::int32_t predictor, std::int32_t step) {
  const int top = std::bit_width(static_cast<std::uint32_t>(step));
  const auto bucket = static_cast<std::uint32_t>(top << 12) |
                      static_cast<std::uint32_t>(step >> std::max(0, top - 1 - kMergeStepBits));
  return (static_cast<std::uint32_t>(predictor >> kMergePredictorShift) << 16) ^ bucket;
}

}  // namespace

AdpcmSearchEncoder::AdpcmSearchEncoder(std::uint8_t bits, int level)
    : bits_(bits), level_(std::clamp(level, 0, kMaxLevel)), plain_(bits) {
  if (level_ == 0) {
    rounded_.resize(1024);
    return;
  }
  const std::size_t width = bits == 1 ? 2 : 3;
  const std::size_t codes = std::size_t{1} << width;
  beam_ = kLevels[static_cast<std::size_t>(level_)].beam;
  delay_ = std::min(kLevels[static_cast<std::size_t>(level_)].delay, 64 / width);
  paths_.reserve(beam_);
  next_.reserve(beam_);
  paths_.push_back(Path{0, 0, 0, 5, 0});
  const std::size_t cands = beam_ * codes;
  candCost_.resize(cands);
  candSpent_.resize(cands);
  candStep_.resize(cands);
  candPredictor_.resize(cands);
  keys_.resize(cands);
  cheapest_.resize(beam_);
  order_.resize(beam_);
  std::size_t slots = 1;
  while (slots < 2 * cands) slots *= 2;
  slotKey_.resize(slots);
  slotStamp_.resize(slots);
}

std::uint16_t AdpcmSearchEncoder::Step() const {
  return level_ == 0 ? plain_.Step() : static_cast<std::uint16_t>(best_.step);
}

std::int16_t AdpcmSearchEncoder::Predictor() const {
  return level_ == 0 ? plain_.Predictor() : static_cast<std::int16_t>(best_.predictor);
}

void AdpcmSearchEncoder::Put(std::uint32_t code, std::uint8_t*& out) {
  const int width = bits_ + 1;
  packed_ = (packed_ << width) | code;
  packedBits_ += width;
  if (packedBits_ >= 8) {
    packedBits_ -= 8;
    *out++ = static_cast<std::uint8_t>(packed_ >> packedBits_);
    packed_ &= (1u << packedBits_) - 1;
  }
}

std::size_t AdpcmSearchEncoder::Encode(const std::int16_t* samples, std::size_t n, std::uint8_t* out) {
  if (level_ == 0) {
    std::size_t written = 0;
    for (std::size_t done = 0; done < n;) {
      const std::size_t take = std::min(n - done, rounded_.size());
      for (std::size_t i = 0; i < take; ++i)
        rounded_[i] = static_cast<std::int16_t>(std::min(255, ((samples[done + i] + 128) >> 8) + 128));
      written += EncodeAdpcm(plain_, rounded_.data(), take, out + written);
      done += take;
    }
    return written;
  }
  if (paths_.empty() || n == 0) return 0;
  // Each sample is weighed with the one after it: the last of a call waits
  // for the next call, or for Finish, so that any split gives the same codes.
  std::size_t written = 0;
  if (waiting_) written += Searched(&waitingSample_, 1, samples, out);
  written += Searched(samples, n - 1, samples + 1, out + written);
  waitingSample_ = samples[n - 1];
  waiting_ = true;
  return written;
}

std::size_t AdpcmSearchEncoder::Searched(const std::int16_t* samples, std::size_t n, const std::int16_t* ahead,
                                         std::uint8_t* out) {
  return bits_ == 1 ? Search<false>(samples, n, ahead, out) : Search<true>(samples, n, ahead, out);
}

template <bool kThreeBit>
std::size_t AdpcmSearchEncoder::Search(const std::int16_t* samples, std::size_t n, const std::int16_t* ahead,
                                       std::uint8_t* out) {
  constexpr std::size_t kCodes = kThreeBit ? 8 : 4;
  constexpr int kWidth = kThreeBit ? 3 : 2;
  constexpr std::uint32_t kSign = kThreeBit ? 4 : 2;
  // What each code does to the step and the predictor: the new step is
  // (step * multiplier + 0x2000) >> 14, the predictor moves by
  // (factor * step + (step & 1)) >> 1, which is Adapt's change for a step
  // below 0x8000 (paths whose step would reach it are dropped).
  std::array<std::int32_t, kCodes> multiplier{}, factor{};
  const auto& row = kThreeBit ? AdpcmCoder::kMultipliers3 : AdpcmCoder::kMultipliers2;
  for (std::uint32_t c = 0; c < kCodes; ++c) {
    const std::uint32_t magnitude = c & (kSign - 1);
    multiplier[c] = row[magnitude];
    factor[c] = static_cast<std::int32_t>(2 * magnitude + 1) * ((c & kSign) != 0 ? -1 : 1);
  }
  const std::uint32_t slot_mask = static_cast<std::uint32_t>(slotKey_.size() - 1);
  int slot_shift = 32;
  for (std::size_t s = slotKey_.size(); s > 1; s /= 2) --slot_shift;
  std::uint8_t* const start = out;
  constexpr std::array<std::size_t, 8> kByMove = kThreeBit ? std::array<std::size_t, 8>{7, 6, 5, 4, 0, 1, 2, 3}
                                                           : std::array<std::size_t, 8>{3, 2, 0, 1, 0, 0, 0, 0};

  // The place in kByMove of the code that moves the predictor nearest the
  // source sample x (the plain encoder's choice).
  auto nearest = [](std::int32_t x, std::int32_t predictor, std::int32_t step) {
    const std::int32_t want = (x + 128) / 4 - predictor;
    int at = 0;
    for (int m = 1 - static_cast<int>(kCodes / 2); m < static_cast<int>(kCodes / 2); ++m) at += want > m * step;
    return at;
  };
  // The first of the kWindow codes around it, in the order of kByMove.
  auto window = [&](std::int32_t x, std::int32_t predictor, std::int32_t step) {
    return static_cast<std::size_t>(
        std::clamp(nearest(x, predictor, step) - kWindow / 2, 0, static_cast<int>(kCodes) - kWindow));
  };
  // What the sample after costs at least from this state, by the nearest
  // code; 0 when that leaves the range.
  auto ahead_cost = [&](std::int32_t step, std::int32_t predictor, std::int32_t a) -> std::int64_t {
    const std::size_t c = kByMove[static_cast<std::size_t>(nearest(a, predictor, step))];
    const std::int32_t moved = predictor + ((factor[c] * step + (step & 1)) >> 1);
    return moved < -32768 || moved > 32767 ? 0 : Rank(moved, a);
  };

  for (std::size_t t = 0; t < n; ++t) {
    const std::int32_t x = samples[t];
    const bool looks_ahead = ahead != nullptr;
    const std::int32_t a = looks_ahead ? ahead[t] : 0;
    const std::size_t parents = paths_.size();
    std::int64_t least_spent = kBarred;
    // The candidates of path i by the codes from..to in the order of their
    // moves, down to up.
    auto expand = [&](std::size_t i, std::size_t from, std::size_t to) __attribute__((always_inline)) {
      const Path& p = paths_[i];
      const std::int32_t odd = p.step & 1;
      std::int64_t cheapest = kBarred;
      for (std::size_t j = from; j < to; ++j) {
        const std::size_t c = kByMove[j];
        const std::int32_t step = (p.step * multiplier[c] + 0x2000) >> 14;
        const std::int32_t predictor = p.predictor + ((factor[c] * p.step + odd) >> 1);
        const bool kept = predictor >= -32768 && predictor <= 32767 && step < 0x8000;
        const std::int64_t spent = kept ? p.cost + Rank(predictor, x) : kBarred;
        // Ranked by what the sample after will cost as well: a path whose
        // step is small pays for it at once, and gives way before it has
        // fallen behind.
        const std::int64_t cost = kept && looks_ahead ? spent + ahead_cost(step, predictor, a) : spent;
        const std::size_t k = i * kCodes + c;
        candCost_[k] = cost;
        candSpent_[k] = spent;
        least_spent = std::min(least_spent, spent);
        candStep_[k] = step;
        candPredictor_[k] = predictor;
        cheapest = std::min(cheapest, cost);
      }
      cheapest_[i] = cheapest;
    };
    // Only the code that moves nearest the source and its two neighbours:
    // the others are as good as never among the best (no loss measured on
    // speech), and they would take half the time.
    for (std::size_t i = 0; i < parents; ++i) {
      const std::size_t first = window(x, paths_[i].predictor, paths_[i].step);
      std::fill_n(candCost_.begin() + static_cast<std::ptrdiff_t>(i * kCodes), kCodes, kBarred);
      expand(i, first, first + kWindow);
    }
    // Should every one of those leave the state's range, all codes: the
    // smallest move towards silence never does.
    if (*std::min_element(cheapest_.begin(), cheapest_.begin() + parents) == kBarred)
      for (std::size_t i = 0; i < parents; ++i) expand(i, 0, kCodes);
    const std::size_t best_parent =
        static_cast<std::size_t>(std::min_element(cheapest_.begin(), cheapest_.begin() + parents) - cheapest_.begin());
    const std::int64_t best_cost = cheapest_[best_parent];

    // The window is full: the oldest code of the best candidate's path is
    // decided, and the paths that chose otherwise go.
    const bool decide = held_ == delay_;
    std::uint64_t oldest_shift = 0, decided = 0;
    if (decide) {
      oldest_shift = static_cast<std::uint64_t>(kWidth) * (delay_ - 1);
      decided = (paths_[best_parent].codes >> oldest_shift) & (kCodes - 1);
      Put(static_cast<std::uint32_t>(decided), out);
      for (std::size_t i = 0; i < parents; ++i)
        if (((paths_[i].codes >> oldest_shift) & (kCodes - 1)) != decided) cheapest_[i] = kBarred;
    } else {
      ++held_;
    }
    const std::uint64_t keep_mask = decide ? (std::uint64_t{1} << oldest_shift) - 1 : ~std::uint64_t{0};

    // No candidate dearer than the beam_-th cheapest of the paths' cheapest
    // children can be among the beam_ cheapest; the rest are looked at only
    // when paths that meet leave the beam short.
    std::int64_t bound = kBarred - 1;
    if (parents >= beam_) {
      std::copy(cheapest_.begin(), cheapest_.begin() + parents, order_.begin());
      std::nth_element(order_.begin(), order_.begin() + (beam_ - 1), order_.begin() + parents);
      bound = std::min(order_[beam_ - 1], kBarred - 1);
    }
    // Each candidate as its cost above the best, with its index below, so
    // that the cheapest are found among plain numbers.
    auto gather = [&](std::int64_t low, std::int64_t high) {
      std::size_t m = 0;
      for (std::size_t i = 0; i < parents; ++i) {
        if (cheapest_[i] > high) continue;
        for (std::size_t c = 0; c < kCodes; ++c) {
          const std::size_t k = i * kCodes + c;
          const std::int64_t cost = candCost_[k];
          if (cost <= low || cost > high) continue;
          const auto above = static_cast<std::uint64_t>(std::min(cost - best_cost, kCostCeiling));
          keys_[m++] = (above << kIndexBits) | k;
        }
      }
      return m;
    };

    // The cheapest beam_ of those that reach different predictors and steps
    // (MergeKey) go on; of two that reach the same, the cheaper.
    if (++stamp_ == 0) {
      std::fill(slotStamp_.begin(), slotStamp_.end(), 0);
      stamp_ = 1;
    }
    next_.clear();
    // In order of cost, so that of two candidates that reach the same state
    // the first met is the cheaper.
    auto take = [&](std::size_t m) {
      std::sort(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(m));
      for (std::size_t j = 0; j < m && next_.size() < beam_; ++j) {
        const std::uint64_t k = keys_[j] & ((1u << kIndexBits) - 1);
        const std::uint32_t key = MergeKey(candPredictor_[k], candStep_[k]);
        std::uint32_t h = (key * 0x9E3779B1u) >> slot_shift;
        while (slotStamp_[h] == stamp_ && slotKey_[h] != key) h = (h + 1) & slot_mask;
        if (slotStamp_[h] == stamp_) continue;
        slotStamp_[h] = stamp_;
        slotKey_[h] = key;
        const Path& parent = paths_[k / kCodes];
        const std::int64_t e = OutputError(candPredictor_[k], x);
        // Limited, so that a path that stays behind for hours cannot overflow.
        next_.push_back(Path{std::min(candSpent_[k] - least_spent, kCostCeiling),
                             parent.error + static_cast<std::uint64_t>(e * e),
                             ((parent.codes & keep_mask) << kWidth) | (k % kCodes), candStep_[k],
                             candPredictor_[k]});
      }
    };
    take(gather(std::numeric_limits<std::int64_t>::min(), bound));
    if (next_.size() < beam_ && bound < kBarred - 1) take(gather(bound, kBarred - 1));
    paths_.swap(next_);
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t AdpcmSearchEncoder::Finish(std::uint8_t* out) {
  if (level_ == 0) return 0;
  if (paths_.empty()) return 0;
  std::uint8_t* const start = out;
  if (waiting_) out += Searched(&waitingSample_, 1, nullptr, out);
  waiting_ = false;
  best_ = *std::min_element(paths_.begin(), paths_.end(),
                            [](const Path& a, const Path& b) { return a.cost < b.cost; });
  const int width = bits_ + 1;
  for (std::size_t k = held_; k-- > 0;)
    Put(static_cast<std::uint32_t>((best_.codes >> (width * k)) & ((1u << width) - 1)), out);
  paths_.clear();
  held_ = 0;
  return static_cast<std::size_t>(out - start);
}

}  // namespace varkel
