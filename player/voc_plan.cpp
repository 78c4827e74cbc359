#include "player/voc_plan.h"

#include <algorithm>
#include <vector>

#include "core/byte_io.h"
#include "core/voc.h"
#include "core/voc_blocks.h"

namespace varkel {

namespace {

constexpr std::size_t kMaxText = 64 * 1024;  // shown at most; the rest is skipped
constexpr std::uint32_t kEndlessRepeat = 0xFFFF;

std::string NameOfPack(std::uint8_t pack) {
  std::string_view name = PackName(pack);
  return name.empty() ? "pack " + std::to_string(pack) : std::string(name);
}

std::string At(std::uint64_t offset) { return " at offset " + std::to_string(offset); }

}  // namespace

std::optional<SoundPlan> ReadVocPlan(File& file, std::string& error) {
  std::error_code ec;
  std::uint64_t size = file.Size(ec);
  if (ec) {
    error = ErrorText(ec);
    return std::nullopt;
  }
  // A window of the file, so that a file of many small blocks costs few
  // system calls.
  FileInput input(file, size);
  ByteReader bytes(input, 64 * 1024);
  auto read_failed = [&] {
    if (bytes.Error()) error = ErrorText(bytes.Error());
    else if (bytes.Shrank()) error = "the file became shorter while it was read";
    return !error.empty();
  };
  // The same test as the converters make.
  std::uint8_t header[kVocFileHeaderSize];
  if (bytes.Read(header, kVocFileHeaderSize) != kVocFileHeaderSize || !HasVocSignature(header)) {
    if (!read_failed()) error = "not a VOC file";
    return std::nullopt;
  }
  bytes.Seek(VocFirstBlock(header, size));

  SoundPlan plan;
  unsigned rate = 0;  // of the last sound data or silence block
  struct OpenRepeat {
    bool open = false;
    std::size_t first = 0;
    std::uint32_t plays = 1;
    std::uint64_t offset = 0;
  } repeat;

  auto add_samples = [&](std::uint64_t offset, std::uint64_t frames) {
    Segment s;
    s.rate = rate;
    s.offset = offset;
    s.frames = frames;
    plan.segments.push_back(s);
  };

  VocBlockReader blocks(bytes);
  VocBlock b;
  while (blocks.Next(b)) {
    const std::uint64_t block = b.offset;
    if (b.type == kVocTerminator) break;
    if (b.lengthCut) {
      if (read_failed()) return std::nullopt;
      plan.warnings.push_back("the file ends inside the block" + At(block));
      break;
    }
    const std::uint64_t avail = b.available;
    const bool truncated = avail < b.length;
    if (truncated)
      plan.warnings.push_back("the file ends inside the block" + At(block) + ": " +
                              std::to_string(avail) + " of its " + std::to_string(b.length) +
                              " bytes are there");

    // A block too short for its own fields: cut off by the file's end it
    // ends the walk; stated so in the file it is damage.
    auto fields = [&](const char* what) -> int {
      if (avail < VocBlock::FieldBytes(b.type)) {
        if (truncated) return 0;
        error = std::string("damaged ") + what + " block" + At(block);
        return -1;
      }
      return 1;
    };

    switch (b.type) {
      case kVocSound: {
        int r = fields("sound data");
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        if (b.pack != 0) {
          error = "packed sound data (" + NameOfPack(b.pack) + ")" + At(block) + " cannot be played";
          return std::nullopt;
        }
        rate = VocSampleRate(b.timeConstant, RateRounding::kNearest);
        if (avail > 2) add_samples(b.dataOffset, avail - 2);
        break;
      }
      case kVocContinuation: {  // in the rate of the blocks before
        if (rate == 0) {
          error = "sound continuation block" + At(block) + " comes before any sound data";
          return std::nullopt;
        }
        if (avail > 0) add_samples(b.body, avail);
        break;
      }
      case kVocSilence: {
        int r = fields("silence");
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        rate = VocSampleRate(b.timeConstant, RateRounding::kNearest);
        Segment s;
        s.kind = Segment::Kind::kSilence;
        s.rate = rate;
        // The stored length unchanged, as the rest of the suite counts it.
        s.frames = b.silenceLength;
        if (s.frames > 0) plan.segments.push_back(s);
        break;
      }
      case kVocText: {
        std::string text(std::min<std::uint64_t>(avail, kMaxText), '\0');
        if (blocks.ReadData(reinterpret_cast<std::uint8_t*>(text.data()), text.size()) != text.size()) {
          read_failed();
          return std::nullopt;
        }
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
      case kVocRepeatStart: {
        int r = fields("repeat start");
        if (r < 0) return std::nullopt;
        if (r == 0) break;
        const std::uint32_t count = b.repeatCount;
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
      case kVocRepeatEnd:
        if (!repeat.open) {
          plan.warnings.push_back("the repeat end" + At(block) + " has no start and is ignored");
          break;
        }
        if (repeat.plays > 1 && plan.segments.size() > repeat.first)
          plan.loops.push_back(Loop{repeat.first, plan.segments.size(), repeat.plays});
        repeat.open = false;
        break;
      case kVocExtended:
      case kVocSoundNew:
        // The extended formats change rate, channels and coding of the
        // sound that follows; played as plain blocks they would sound wrong.
        error = "the extended sound block (type " + std::to_string(b.type) + ")" + At(block) +
                " cannot be played";
        return std::nullopt;
      default:  // markers and unknown blocks carry nothing to play
        break;
    }
    if (truncated) break;
    blocks.NextAt(b.body + b.length);
  }
  if (read_failed()) return std::nullopt;
  if (repeat.open)
    plan.warnings.push_back("the repeat" + At(repeat.offset) + " has no end and is played once");
  return plan;
}

}  // namespace varkel
