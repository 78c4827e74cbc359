// The files of the coder programs: the CELP ZVD header, and the decoder's
// VOC output of fixed-size blocks. The encoder reads its input through the
// core's walk (core/voc_samples.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/voc_writer.h"
#include "core/zvd.h"

namespace varkel::celp {

inline constexpr std::size_t kZvdHeaderBytes = ZvdHeader::kSize;

// "ZyXEL", 2, then zeros: compression byte 10 is 0, CELP.
inline constexpr std::array<std::uint8_t, kZvdHeaderBytes> kCelpZvdHeader = {
    'Z', 'y', 'X', 'E', 'L', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The decoder's output after the 26-byte file header: blocks of exactly
// 28800 samples at time constant 152, the last one filled up with kVocFill
// (VocWriter::BeginPadded).
inline constexpr std::uint64_t kVocBlockSamples = 28800;
inline constexpr VocSoundLayout kVocLayout{
    .alone = kVocBlockSamples, .first = kVocBlockSamples, .next = kVocBlockSamples};
// 127, not 128: the old decoder's fill, kept for its bytes.
inline constexpr std::uint8_t kVocFill = 0x7F;

}  // namespace varkel::celp
