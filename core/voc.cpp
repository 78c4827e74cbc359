#include "core/voc.h"

#include <cmath>

#include "core/block_io.h"
#include "platform/files.h"

namespace varkel {

std::string_view PackName(std::uint8_t pack) {
  return pack < PackNames.size() ? PackNames[pack] : std::string_view{};
}

double PackFactor(std::uint8_t pack) { return pack < PackFactors.size() ? PackFactors[pack] : 0.0; }

double VocSampleRate(std::uint8_t time_constant) { return 1000000.0 / (256 - time_constant); }

std::array<std::uint8_t, kVocFileHeaderSize> VocFileHeader() {
  static constexpr std::string_view kText = "Creative Voice File";
  std::array<std::uint8_t, kVocFileHeaderSize> h{};
  std::copy(kText.begin(), kText.end(), h.begin());
  h[19] = 0x1A;
  h[20] = 0x1A;  // offset of the first block, 26
  h[22] = 0x0A;  // version 1.10
  h[23] = 0x01;
  h[24] = 0x29;  // check word 0x1129
  h[25] = 0x11;
  return h;
}

namespace {

// Reads the block walk's fields; any field that the file ends inside ends the walk.
class WalkReader {
 public:
  WalkReader(File& file, std::uint64_t size) : reader_(file, 4096, nullptr), size_(size) {}

  bool Byte(std::uint8_t& b) {
    if (!reader_.Get(b)) return false;
    ++position_;
    return true;
  }
  bool Number(int bytes, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      std::uint8_t b;
      if (!Byte(b)) return false;
      value |= std::uint32_t{b} << (8 * i);
    }
    return true;
  }
  // Skips n bytes; false when the file ends first.
  bool Skip(std::int64_t n) {
    if (n <= 0) return true;
    while (n > 0) {
      auto avail = reader_.Available();
      if (avail.empty()) {
        if (position_ + static_cast<std::uint64_t>(n) > size_) return false;
        if (reader_.Fill() == 0) return false;
        continue;
      }
      const std::size_t take = std::min<std::uint64_t>(avail.size(), static_cast<std::uint64_t>(n));
      reader_.Consume(take);
      position_ += take;
      n -= static_cast<std::int64_t>(take);
    }
    return true;
  }

 private:
  internal::BlockReader reader_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

std::int32_t RoundHalfAway(double v) { return static_cast<std::int32_t>(std::lround(v)); }

}  // namespace

VocInfo ReadVocInfo(std::string_view name, const VocContinuationObserver& on_continuation) {
  VocInfo info;
  std::error_code ec;
  File file = File::OpenRead(name, ec);
  if (ec) return info;
  const std::uint64_t size = file.Size(ec);
  if (ec) return info;

  WalkReader in(file, size);
  if (size > kVocFileHeaderSize && !in.Skip(kVocFileHeaderSize)) return info;

  std::int32_t total = 0;     // playing time so far, hundredths
  double current_rate = 0.0;  // 0 until a sound data or silence block set it
  std::uint8_t current_pack = 0;
  std::uint8_t type;
  while (in.Byte(type)) {
    std::uint32_t length = 0;
    if (type != 0 && !in.Number(3, length)) break;
    const auto l = static_cast<std::int32_t>(length);
    switch (type) {
      case 0:
        info.Duration = total;
        return info;
      case 1: {
        std::uint8_t tc, pack;
        if (!in.Byte(tc) || !in.Byte(pack)) return info;
        info.DataBytes += l - 2;
        const bool skipped = in.Skip(l - 2);
        info.Pack = pack;
        info.PackName = std::string(PackName(pack));
        current_pack = pack;
        current_rate = VocSampleRate(tc);
        if (current_rate > info.SampleRate) info.SampleRate = current_rate;
        if (total > 0) info.MultiBlock = true;
        total += RoundHalfAway(static_cast<double>(l * 100) / current_rate * PackFactor(pack));
        if (!skipped) return info;
        break;
      }
      case 2: {
        info.DataBytes += l - 2;
        if (on_continuation) on_continuation(l - 2);
        const bool skipped = in.Skip(l);
        // A continuation before any rate has nothing to be timed by.
        if (current_rate > 0)
          total += RoundHalfAway(static_cast<double>(l * 100) / current_rate *
                                 PackFactor(current_pack));
        if (!skipped) return info;
        break;
      }
      case 3: {
        std::uint32_t silence;
        std::uint8_t tc;
        if (!in.Number(2, silence) || !in.Byte(tc)) return info;
        current_rate = VocSampleRate(tc);
        if (current_rate > info.SampleRate) info.SampleRate = current_rate;
        total += RoundHalfAway(static_cast<double>(static_cast<std::int32_t>(silence) * 100) /
                               current_rate);
        break;
      }
      case 4: {
        std::uint32_t marker;
        if (!in.Number(2, marker)) return info;
        info.DataBytes += l - 2;
        break;
      }
      case 5:
        info.DataBytes += l - 2;
        if (!in.Skip(l)) return info;
        break;
      case 6: {
        std::uint32_t count;
        if (!in.Number(2, count)) return info;
        info.RepeatCount = count;
        info.HasRepeat = true;
        break;
      }
      case 7:
        break;
      default:
        if (!in.Skip(l)) return info;
        break;
    }
  }
  return info;
}

}  // namespace varkel
