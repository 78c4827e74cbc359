/*
 * Splits a VOC file into blocks and turns time constants into sample rates. VocBlockReader::Next
 * seeks to next_, reads the head, then sets next_ for the following call and dataLeft_ for the
 * data at hand. Data, Consume, ReadData and SkipData all draw on dataLeft_ and on the position of
 * the shared ByteReader, so a block's data has to be used before Next is called again. Sizes are
 * cut to what the file holds before any data is handed out.
 */
#include "core/voc_blocks.h"

#include <algorithm>
#include <cmath>

#include "core/le.h"

namespace varkel {

bool HasVocSignature(std::span<const std::uint8_t> h) {
  return h.size() >= kVocSignature.size() &&
         std::equal(kVocSignature.begin(), kVocSignature.end(), h.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

bool HasVocCheckWord(std::span<const std::uint8_t> h) {
  if (h.size() < kVocFileHeaderSize) return false;
  const std::uint16_t version = Le16(&h[22]);
  // The cast drops the carry: version 0x010A gives 0xFEF5 + 0x1234 = 0x11129, stored as 0x1129.
  return Le16(&h[24]) == static_cast<std::uint16_t>(~version + 0x1234);
}

std::uint64_t VocFirstBlock(std::span<const std::uint8_t> h, std::uint64_t file_size) {
  if (h.size() < 22) return kVocFileHeaderSize;
  const std::uint64_t offset = Le16(&h[20]);
  // An offset equal to the file size is kept; the walk then finds no block.
  return offset < kVocFileHeaderSize || offset > file_size ? kVocFileHeaderSize : offset;
}

// The divisor runs from 1 to 256, so it cannot be zero; 152 gives 1000000 / 104 = 9615.38.
double VocSampleRate(std::uint8_t tc) { return 1000000.0 / (256 - tc); }

std::uint32_t VocSampleRate(std::uint8_t tc, RateRounding rounding) {
  const std::uint32_t d = 256u - tc;
  // Adding half the divisor rounds to nearest: time constant 153 gives 9708.74, so 9709 here and
  // 9708 when rounded down.
  return rounding == RateRounding::kNearest ? (1000000u + d / 2) / d : 1000000u / d;
}

double VocExtendedRate(std::uint16_t t, unsigned channels) {
  // Zero channels count as one, which keeps the divisor above zero.
  return 256000000.0 / (std::max(channels, 1u) * (65536.0 - t));
}

std::uint32_t VocExtendedRate(std::uint16_t t, unsigned channels, RateRounding rounding) {
  const std::uint64_t d = std::uint64_t{std::max(channels, 1u)} * (65536u - t);
  return static_cast<std::uint32_t>(rounding == RateRounding::kNearest ? (256000000u + d / 2) / d
                                                                      : 256000000u / d);
}

// Types that give 0 here, such as continuation and text, have data straight after the length.
std::size_t VocBlock::FieldBytes(std::uint8_t type) {
  switch (type) {
    case kVocSound: return 2;
    case kVocSilence: return 3;
    case kVocMarker: return 2;
    case kVocRepeatStart: return 2;
    case kVocExtended: return 4;
    case kVocSoundNew: return 12;
    default: return 0;
  }
}

VocBlockReader::VocBlockReader(ByteReader& bytes) : bytes_(bytes), next_(bytes.Position()) {}

bool VocBlockReader::Next(VocBlock& b) {
  // Clears what the block before left in the fields, since a type fills in just its own.
  b = VocBlock{};
  dataLeft_ = 0;
  bytes_.Seek(next_);
  b.offset = bytes_.Position();
  if (!bytes_.Get(b.type)) {
    next_ = bytes_.Position();
    return false;
  }
  b.body = b.offset + 1;
  if (b.type == kVocTerminator) {
    next_ = b.body;
    return true;
  }
  std::uint8_t head[3 + 12];
  const std::size_t fields = VocBlock::FieldBytes(b.type);
  // Length and fields come in one read, before the length is known, so the fields are read even if
  // the length is too small for them.
  const std::size_t got = bytes_.Read(head, 3 + fields);
  if (got < 3) {
    b.headCut = b.lengthCut = true;
    // With the length unknown the walk cannot go on; the next call starts at the file's end and
    // returns false.
    next_ = bytes_.Size();
    return true;
  }
  b.length = Le24(head);
  b.body = b.offset + 4;
  const std::uint64_t size = bytes_.Size();
  // The comparison keeps the unsigned subtraction from wrapping. Length 100 with the body at 30 in
  // a file of 50 bytes leaves 20 available.
  b.available = std::min<std::uint64_t>(b.length, size > b.body ? size - b.body : 0);
  b.dataOffset = b.body + fields;
  b.dataLength = b.length > fields ? b.length - fields : 0;
  b.dataAvailable =
      std::min<std::uint64_t>(b.dataLength, size > b.dataOffset ? size - b.dataOffset : 0);
  if (got < 3 + fields) {
    b.headCut = true;
    b.dataLength = b.dataAvailable = 0;
    next_ = bytes_.Size();
    return true;
  }
  b.fields = true;
  const std::uint8_t* f = head + 3;
  switch (b.type) {
    case kVocSound:
      b.timeConstant = f[0];
      b.pack = f[1];
      break;
    case kVocSilence:
      b.silenceLength = Le16(f);
      b.timeConstant = f[2];
      break;
    case kVocMarker: b.marker = Le16(f); break;
    case kVocRepeatStart: b.repeatCount = Le16(f); break;
    case kVocExtended:
      b.extendedTimeConstant = Le16(f);
      b.pack = f[2];
      b.mode = f[3];
      b.channels = (b.mode & 1) ? 2 : 1;
      break;
    case kVocSoundNew:
      b.rate = Le32(f);
      b.bits = f[4];
      b.channels = f[5];
      b.codec = Le16(f + 6);
      break;
    default: break;
  }
  // Taken from what the file holds, not from the stored length, so that readers of the data stop
  // at the real end.
  dataLeft_ = b.dataAvailable;
  // The old block types are read on after their fields whatever the length
  // says; the extended ones are skipped by their length as unknown blocks were.
  next_ = b.type >= kVocExtended ? b.body + b.length : b.dataOffset + b.dataLength;
  return true;
}

// Returns a view without moving on; the caller passes the bytes it used to Consume, or gets the
// same ones again.
std::span<const std::uint8_t> VocBlockReader::Data() {
  if (dataLeft_ == 0) return {};
  auto avail = bytes_.Peek();
  if (avail.empty()) {
    dataLeft_ = 0;  // the file shrank or failed
    return {};
  }
  return avail.first(static_cast<std::size_t>(std::min<std::uint64_t>(avail.size(), dataLeft_)));
}

// `n` must not exceed the size of the last span from Data, or dataLeft_ wraps round.
void VocBlockReader::Consume(std::size_t n) {
  bytes_.Consume(n);
  dataLeft_ -= n;
}

std::size_t VocBlockReader::ReadData(std::uint8_t* dst, std::size_t n) {
  const std::size_t got = bytes_.Read(dst, static_cast<std::size_t>(std::min<std::uint64_t>(n, dataLeft_)));
  // With 40 bytes left and 100 asked, 40 read leaves 0 as the normal end; 25 read means the file
  // ended, and the rest is given up.
  dataLeft_ = got < n && got < dataLeft_ ? 0 : dataLeft_ - got;  // a short read: the file ended
  return got;
}

std::uint64_t VocBlockReader::SkipData() {
  const std::uint64_t from = bytes_.Position();
  bytes_.Skip(dataLeft_);
  dataLeft_ = 0;
  // Measured by the distance moved, not by dataLeft_, in case the skip ends early.
  return bytes_.Position() - from;
}

}  // namespace varkel
