// The one reader of Creative Voice Files: the file header, the block list,
// and the sample rates of the time constants.
//
//   ByteReader bytes(input, 4096, bar);
//   std::array<std::uint8_t, kVocFileHeaderSize> head;
//   bytes.Read(head.data(), head.size());
//   bytes.Seek(VocFirstBlock(head, bytes.Size()));
//   VocBlockReader blocks(bytes);
//   VocBlock b;
//   while (blocks.Next(b) && b.type != kVocTerminator) {
//     if (b.type == kVocSound && b.fields) use(blocks.Data()) ...
//   }
//
// The reader hands out blocks; what a program skips, expands or refuses is
// its own rule. Nothing is read past the end of the file: a block whose
// length promises more than the file holds has `available` below `length`,
// its data ends at the real end, and the walk ends after it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/byte_io.h"

namespace varkel {

inline constexpr std::size_t kVocFileHeaderSize = 26;
// What a source must start with to be taken as a VOC file.
inline constexpr std::string_view kVocSignature = "Creative Voice Fi";
// The header this system writes: "Creative Voice File", 0x1A, first block at
// 26, version 1.10 and its check word 0x1129.
inline constexpr std::array<std::uint8_t, kVocFileHeaderSize> kVocFileHeader = {
    'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
    'e', ' ', 'F', 'i', 'l', 'e', 0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11};
// The time constant of the files this system writes: 9615 samples/s, which
// stands for the modem's 9600.
inline constexpr std::uint8_t kVocTimeConstant = 152;

// The header starts with kVocSignature (the converters' test).
bool HasVocSignature(std::span<const std::uint8_t> header);
// The check word at 24 is the complement of the version at 22 plus 0x1234.
bool HasVocCheckWord(std::span<const std::uint8_t> header);
// Where the blocks start: the offset at bytes 20-21, or 26 when the header
// is too short for it or the offset lies before 26 or past the file's end.
std::uint64_t VocFirstBlock(std::span<const std::uint8_t> header, std::uint64_t file_size);

// Samples per second of a time constant, 1,000,000 / (256 - tc), and of the
// 16-bit time constant of an extended block, 256,000,000 / (channels x
// (65536 - t)): exact, rounded to the nearest whole number (what the players
// send to the sound device), or rounded down (Wavmaker's integer rule).
enum class RateRounding { kNearest, kDown };
double VocSampleRate(std::uint8_t time_constant);
std::uint32_t VocSampleRate(std::uint8_t time_constant, RateRounding rounding);
double VocExtendedRate(std::uint16_t time_constant, unsigned channels);
std::uint32_t VocExtendedRate(std::uint16_t time_constant, unsigned channels, RateRounding rounding);

enum VocBlockType : std::uint8_t {
  kVocTerminator = 0,
  kVocSound = 1,         // time constant, pack, samples
  kVocContinuation = 2,  // samples in the pack and rate of the sound before
  kVocSilence = 3,       // silence length (16 bits), time constant
  kVocMarker = 4,        // marker number (16 bits)
  kVocText = 5,
  kVocRepeatStart = 6,   // repeat count (16 bits)
  kVocRepeatEnd = 7,
  kVocExtended = 8,      // 16-bit time constant, pack, mode: for the next sound block
  kVocSoundNew = 9,      // rate (32 bits), bits, channels, codec (16 bits), 4 reserved, samples
};

// Codec word of a type-9 block for 8-bit unsigned samples.
inline constexpr std::uint16_t kVocCodecPcm8 = 0;

struct VocBlock {
  std::uint8_t type = 0;
  std::uint64_t offset = 0;     // of the type byte
  std::uint32_t length = 0;     // the 24-bit length as stored; 0 for a terminator
  std::uint64_t body = 0;       // the byte after the length field
  std::uint64_t available = 0;  // bytes of `length` the file holds
  // The type's fields (below) are all in the file. They are read also when
  // the stored length is too small for them, as the old readers did.
  bool fields = false;
  // The file ended inside the length or the fields; inside the length: the
  // length is unknown (0).
  bool headCut = false;
  bool lengthCut = false;

  std::uint8_t timeConstant = 0;         // sound, silence
  std::uint8_t pack = 0;                  // sound, extended
  std::uint16_t silenceLength = 0;       // silence
  std::uint16_t marker = 0;               // marker
  std::uint16_t repeatCount = 0;         // repeat start
  std::uint16_t extendedTimeConstant = 0;  // extended
  std::uint8_t mode = 0;                  // extended: bit 0 set for stereo
  std::uint32_t rate = 0;                 // sound (new)
  std::uint8_t bits = 0;                  // sound (new)
  std::uint8_t channels = 0;              // sound (new); extended: 1 or 2 from the mode
  std::uint16_t codec = 0;                // sound (new)

  // The samples (or text) after the fields.
  std::uint64_t dataOffset = 0;
  std::uint64_t dataLength = 0;     // length minus the fields, 0 when smaller
  std::uint64_t dataAvailable = 0;  // of data_length, what the file holds

  bool Truncated() const { return headCut || available < length; }
  // The stored length is smaller than the type's fields.
  bool short_length() const { return length < FieldBytes(type); }
  // Bytes of fields of a block type.
  static std::size_t FieldBytes(std::uint8_t type);
};

class VocBlockReader {
 public:
  // Walks from the current position of `bytes`.
  explicit VocBlockReader(ByteReader& bytes);

  // Reads the type byte, length and fields of the next block. False at the
  // end of the data, where a type byte is due. The next block is looked for
  // after the length's bytes (types 1 to 7: at least after the fields,
  // whatever the length says), unless NextAt chose another place.
  bool Next(VocBlock& block);

  // The current block's data not yet read, a piece at a time: empty when
  // the data is used up or the file ends.
  std::span<const std::uint8_t> Data();
  void Consume(std::size_t n);
  std::size_t ReadData(std::uint8_t* dst, std::size_t n);
  // Passes over the rest of the data without reading it, for a walk that
  // needs only the layout; returns the bytes of it that the file holds.
  std::uint64_t SkipData();
  std::uint64_t DataLeft() const { return dataLeft_; }

  // The next call of Next reads the block at `offset` (a repeat played
  // again, or a program's own idea of where a block ends).
  void NextAt(std::uint64_t offset) { next_ = offset; }

  ByteReader& Bytes() { return bytes_; }

 private:
  ByteReader& bytes_;
  std::uint64_t next_;
  std::uint64_t dataLeft_ = 0;
};

}  // namespace varkel
