// Small fixtures for the core tests: a temporary folder and byte builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/lib/voice_headers.h"

namespace varkel::test {

// Gives each test its own folder: SetUp makes it before the body and TearDown deletes it with
// everything inside, so fixed names such as out.voc do not collide between tests.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "varkel-core-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer, and tmpl
    // then holds the real path.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const Bytes& data) const {
    // An earlier file of the same name is truncated, and the bytes are flushed when f is destroyed
    // on return.
    std::ofstream f(Path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return Path(name);
  }

  Bytes Read(const std::string& name) const {
    // A missing file reads as empty Bytes, so only Exists can tell an absent target from an empty
    // one.
    std::ifstream f(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  std::filesystem::path dir_;
};

inline void Append(Bytes& b, std::initializer_list<std::uint8_t> more) { b.insert(b.end(), more); }
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) Append(b, p);
  return b;
}
// Low byte first, with bits above 24 dropped: 5000 gives 136, 19, 0.
inline void Append24(Bytes& b, std::uint32_t v) {
  Append(b, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v >> 16)});
}
inline void Append16(Bytes& b, std::uint32_t v) {
  Append(b, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
}
inline void Append32(Bytes& b, std::uint32_t v) {
  Append16(b, v & 0xFFFF);
  Append16(b, v >> 16);
}

inline Bytes Random(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// A sound data block with the given samples.
inline Bytes VocSound(const Bytes& samples, std::uint8_t tc = 152, std::uint8_t pack = 0) {
  Bytes b = {1};
  // The block length also counts tc and pack: 300 samples give 302.
  Append24(b, static_cast<std::uint32_t>(samples.size() + 2));
  Append(b, {tc, pack});
  Append(b, samples);
  return b;
}

// A canonical 8-bit mono WAV header.
inline Bytes WavHead(std::uint32_t rate, std::uint32_t byte_rate, std::uint32_t data_size) {
  Bytes b = {'R', 'I', 'F', 'F'};
  // RIFF counts what follows its size field: 4 for WAVE, 24 for the fmt chunk and 8 for the data
  // header, so 200 data bytes give 236.
  Append32(b, data_size + 36);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
  Append32(b, 16);
  Append16(b, 1);
  Append16(b, 1);
  Append32(b, rate);
  Append32(b, byte_rate);
  Append16(b, 1);
  Append16(b, 8);
  Append(b, {'d', 'a', 't', 'a'});
  Append32(b, data_size);
  return b;
}

inline std::uint32_t Le32(const Bytes& b, std::size_t off) {
  // The top byte is widened first because shifting it by 24 as an int could reach the sign bit.
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (std::uint32_t{b[off + 3]} << 24);
}
inline std::uint32_t Le24(const Bytes& b, std::size_t off) {
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16);
}

}  // namespace varkel::test
