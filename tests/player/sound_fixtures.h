// Small VOC and WAVE files built in memory, written to a temporary file and
// opened through the file layer the way the players open them.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/lib/voice_headers.h"

namespace varkel::test {

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lays out a VOC block: the type, a 24-bit length with the low byte first, then the body. A length
// of zero or more is announced in place of the real size, so a test can make a block that lies:
// 1000 is stored as E8 03 00 whatever the body holds.
inline Bytes Block(std::uint8_t type, const Bytes& body, long length = -1) {
  std::uint32_t l =
      length < 0 ? static_cast<std::uint32_t>(body.size()) : static_cast<std::uint32_t>(length);
  Bytes b = {type, static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8),
             static_cast<std::uint8_t>(l >> 16)};
  return b + body;
}

inline Bytes Sound(std::uint8_t tc, const Bytes& samples, std::uint8_t pack = 0) {
  return Block(1, Bytes{tc, pack} + samples);
}
inline Bytes Continuation(const Bytes& samples) { return Block(2, samples); }
inline Bytes Silence(std::uint16_t length, std::uint8_t tc) {
  return Block(3, {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), tc});
}
inline Bytes Marker(std::uint16_t n) {
  return Block(4, {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
}
inline Bytes Text(const std::string& s) { return Block(5, Bytes(s.begin(), s.end())); }
inline Bytes RepeatStart(std::uint16_t count) {
  return Block(6, {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
}
inline Bytes RepeatEnd() { return Block(7, {}); }
inline Bytes Terminator() { return {0}; }

// Samples 0, 1, 2, ... from `from`, so that every position is recognisable.
inline Bytes Ramp(std::size_t n, std::uint8_t from = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(from + i);
  return b;
}

// Low byte first, as RIFF files store numbers; bits above the sixteenth are dropped.
inline void Put16(Bytes& b, unsigned v) {
  b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The pad byte after an odd body is not counted in the size field: a body of 5 bytes announces 5
// but takes 8 + 6 = 14 bytes in the file.
inline Bytes Chunk(const char* id, const Bytes& body, long length = -1) {
  Bytes b(id, id + 4);
  Put32(b,
        length < 0 ? static_cast<std::uint32_t>(body.size()) : static_cast<std::uint32_t>(length));
  b = b + body;
  if (body.size() & 1) b.push_back(0);
  return b;
}

// Byte rate and frame size are derived from the other fields: 44100 Hz, 2 channels and 16 bits
// give 176400 and 4. The whole chunk is 8 + 16 = 24 bytes.
inline Bytes Format(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits) {
  Bytes f;
  Put16(f, tag);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * channels * bits / 8);
  Put16(f, channels * bits / 8);
  Put16(f, bits);
  return Chunk("fmt ", f);
}

inline Bytes Riff(const Bytes& chunks) {
  Bytes b = {'R', 'I', 'F', 'F'};
  // The RIFF size counts the 4 letters of "WAVE" but not the 8 bytes before them.
  Put32(b, static_cast<std::uint32_t>(chunks.size() + 4));
  return b + Bytes{'W', 'A', 'V', 'E'} + chunks;
}

// The canonical 44-byte header the suite writes, 8-bit mono.
inline Bytes CanonicalWav(const Bytes& samples, std::uint32_t rate = 11025) {
  return Riff(Format(1, 1, rate, 8) + Chunk("data", samples));
}

class TempFile {
 public:
  explicit TempFile(const Bytes& data) {
    char tmpl[] = "/tmp/varkel-player-XXXXXX";
    // mkstemp writes the chosen name into tmpl, so this must be a writable array and path_ can be
    // set only after the call.
    int fd = mkstemp(tmpl);
    path_ = tmpl;
    if (fd >= 0) {
      if (!data.empty() && write(fd, data.data(), data.size()) < 0) path_.clear();
      close(fd);
    }
  }
  // The file lives only as long as this object, so keep it in scope while Path() is still to be
  // opened.
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }
  File Open() const {
    std::error_code ec;
    return File::OpenRead(path_, ec);
  }

 private:
  std::string path_;
};

}  // namespace varkel::test
