#include "player/voc_plan.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/voc.h"

namespace varkel {

namespace {

constexpr std::size_t kMaxText = 64 * 1024;  // shown at most; the rest is skipped
constexpr std::uint32_t kEndlessRepeat = 0xFFFF;

std::string NameOfPack(std::uint8_t pack) {
  std::string_view name = PackName(pack);
  return name.empty() ? "pack " + std::to_string(pack) : std::string(name);
}

std::string At(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

// Reads exact byte counts at known positions through a window of the file,
// so that a file of many small blocks costs few system calls. A short read
// is the file's end.
class Reader {
 public:
  Reader(File& file, std::uint64_t size) : file_(file), size_(size) {}

  bool ReadAt(std::uint64_t pos, void* buf, std::size_t n, std::string& error) {
    if (pos > size_ || size_ - pos < n) return false;
    if (pos < start_ || pos + n > start_ + window_.size()) {
      if (n > kWindow) return Direct(pos, buf, n, error);
      window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - pos)));
      start_ = pos;
      if (!Direct(pos, window_.data(), window_.size(), error)) {
        window_.clear();
        return false;
      }
    }
    std::memcpy(buf, window_.data() + (pos - start_), n);
    return true;
  }

 private:
  static constexpr std::size_t kWindow = 64 * 1024;

  bool Direct(std::uint64_t pos, void* buf, std::size_t n, std::string& error) {
    std::error_code ec;
    if (!file_.Seek(pos, ec) || file_.Read(buf, n, ec) != n) {
      error = ec ? ErrorText(ec) : "the file became shorter while it was read";
      return false;
    }
    return true;
  }

  File& file_;
  std::uint64_t size_;
  std::uint64_t start_ = 0;
  std::vector<std::uint8_t> window_;
};

}  // namespace

std::optional<SoundPlan> ReadVocPlan(File& file, std::string& error) {
  std::error_code ec;
  std::uint64_t size = file.Size(ec);
  if (ec) {
    error = ErrorText(ec);
    return std::nullopt;
  }
  Reader in(file, size);
  // The same test as the converters make.
  std::uint8_t header[kVocFileHeaderSize];
  if (!in.ReadAt(0, header, kVocFileHeaderSize, error) ||
      std::memcmp(header, kVocSignature.data(), kVocSignature.size()) != 0) {
    if (error.empty()) error = "not a VOC file";
    return std::nullopt;
  }

  // Our own files and nearly all others start their blocks at 26; a larger
  // offset in the header is honoured, a nonsensical one is not.
  std::uint64_t pos = header[20] | header[21] << 8;
  if (pos < kVocFileHeaderSize || pos > size) pos = kVocFileHeaderSize;

  SoundPlan plan;
  unsigned rate = 0;  // of the last sound data or silence block
  struct OpenRepeat {
    bool open = false;
    std::size_t first = 0;
    std::uint32_t plays = 1;
    std::uint64_t offset = 0;
  } repeat;

  while (pos < size) {
    const std::uint64_t block = pos;
    std::uint8_t type = 0;
    if (!in.ReadAt(pos, &type, 1, error)) return std::nullopt;
    if (type == 0) break;
    std::uint8_t len[3];
    if (!in.ReadAt(pos + 1, len, 3, error)) {
      if (!error.empty()) return std::nullopt;
      plan.warnings.push_back("the file ends inside the block" + At(block));
      break;
    }
    const std::uint64_t length = len[0] | len[1] << 8 | static_cast<std::uint32_t>(len[2]) << 16;
    const std::uint64_t body = pos + 4;
    const std::uint64_t avail = std::min(length, size - body);
    const bool truncated = avail < length;
    if (truncated)
      plan.warnings.push_back("the file ends inside the block" + At(block) + ": " +
                              std::to_string(avail) + " of its " + std::to_string(length) +
                              " bytes are there");

    // A block too short for its own fields: cut off by the file's end it
    // ends the walk; stated so in the file it is damage.
    auto fields = [&](std::uint64_t need, std::uint8_t* out, const char* what) -> int {
      if (avail < need) {
        if (truncated) return 0;
        error = std::string("damaged ") + what + " block" + At(block);
        return -1;
      }
      return in.ReadAt(body, out, need, error) ? 1 : -1;
    };

    std::uint8_t f[3];
    switch (type) {
      case 1: {  // sound data
        int r = fields(2, f, "sound data");
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        if (f[1] != 0) {
          error = "packed sound data (" + NameOfPack(f[1]) + ")" + At(block) + " cannot be played";
          return std::nullopt;
        }
        rate = VocSampleRate(f[0], RateRounding::kNearest);
        if (avail > 2) {
          Segment s;
          s.rate = rate;
          s.offset = body + 2;
          s.frames = avail - 2;
          plan.segments.push_back(s);
        }
        break;
      }
      case 2: {  // sound continuation, in the rate of the blocks before
        if (rate == 0) {
          error = "sound continuation block" + At(block) + " comes before any sound data";
          return std::nullopt;
        }
        if (avail > 0) {
          Segment s;
          s.rate = rate;
          s.offset = body;
          s.frames = avail;
          plan.segments.push_back(s);
        }
        break;
      }
      case 3: {  // silence: length, time constant
        int r = fields(3, f, "silence");
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        rate = VocSampleRate(f[2], RateRounding::kNearest);
        Segment s;
        s.kind = Segment::Kind::kSilence;
        s.rate = rate;
        // The stored length unchanged, as the rest of the suite counts it.
        s.frames = f[0] | f[1] << 8;
        if (s.frames > 0) plan.segments.push_back(s);
        break;
      }
      case 5: {  // text
        std::string text(std::min<std::uint64_t>(avail, kMaxText), '\0');
        if (!text.empty() && !in.ReadAt(body, text.data(), text.size(), error)) return std::nullopt;
        while (!text.empty() && text.back() == '\0') text.pop_back();
        if (!text.empty()) {
          Segment s;
          s.kind = Segment::Kind::kText;
          s.offset = plan.texts.size();
          plan.texts.push_back(std::move(text));
          plan.segments.push_back(s);
        }
        break;
      }
      case 6: {  // repeat start: count
        int r = fields(2, f, "repeat start");
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        std::uint32_t count = f[0] | f[1] << 8;
        if (repeat.open) {
          plan.warnings.push_back("the repeat" + At(block) +
                                  " lies inside another repeat and is ignored");
          break;
        }
        if (count == kEndlessRepeat)
          plan.warnings.push_back("the endless repeat" + At(block) + " is played once");
        repeat = {true, plan.segments.size(), count == kEndlessRepeat ? 1 : count + 1, block};
        break;
      }
      case 7:  // repeat end
        if (!repeat.open) {
          plan.warnings.push_back("the repeat end" + At(block) + " has no start and is ignored");
          break;
        }
        if (repeat.plays > 1 && plan.segments.size() > repeat.first)
          plan.loops.push_back(Loop{repeat.first, plan.segments.size(), repeat.plays});
        repeat.open = false;
        break;
      case 8:
      case 9:
        // The extended formats change rate, channels and coding of the
        // sound that follows; played as plain blocks they would sound wrong.
        error = "the extended sound block (type " + std::to_string(type) + ")" + At(block) +
                " cannot be played";
        return std::nullopt;
      default:  // markers and unknown blocks carry nothing to play
        break;
    }
    if (truncated) break;
    pos = body + length;
  }
  if (repeat.open)
    plan.warnings.push_back("the repeat" + At(repeat.offset) + " has no end and is played once");
  return plan;
}

}  // namespace varkel
