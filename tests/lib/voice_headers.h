// The file headers of the voice files, for the C++ tests' builders: the
// VOC file header and the ZVD header, laid out here apart from the programs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace varkel::test {

using Bytes = std::vector<std::uint8_t>;

// "Creative Voice File", 0x1A, the first block's offset, version 1.10 and
// its check word.
inline Bytes VocHead(unsigned first_block = 26) {
  constexpr std::string_view kSignature = "Creative Voice File\x1a";
  Bytes b(kSignature.begin(), kSignature.end());
  b.insert(b.end(), {static_cast<std::uint8_t>(first_block), static_cast<std::uint8_t>(first_block >> 8), 0x0A,
                     0x01, 0x29, 0x11});
  return b;
}

// "ZyXEL", byte 5, zeros, the compression at byte 10.
inline Bytes ZvdHead(std::uint8_t compression, std::uint8_t byte5 = 2) {
  return {'Z', 'y', 'X', 'E', 'L', byte5, 0, 0, 0, 0, compression, 0, 0, 0, 0, 0};
}

// A ZVD file of `data` after its header.
inline Bytes Zvd(std::uint8_t compression, const Bytes& data, std::uint8_t byte5 = 2) {
  Bytes b = ZvdHead(compression, byte5);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace varkel::test
