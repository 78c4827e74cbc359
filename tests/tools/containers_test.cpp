/*
 * Checks how a sound container is recognised, by the first bytes of a stream or by a file name,
 * and that the table of containers agrees with the lookups built on it. Both lookups give a Kind,
 * with kUnknown for whatever matches no row.
 */
#include "tools/zvdconv/containers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace varkel::zvdconv {
namespace {

using namespace std::literals;

// Takes a view with its length, so the zero bytes inside the sv literals are kept.
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Containers, StreamsAreToldByTheirFirstBytes) {
  // RIFF and FORM alone decide nothing; the type at byte 8 does. The literal is split after \x10
  // because the hex escape would swallow the A of AIFF or the 8 of 8SVX.
  const std::pair<std::string_view, Kind> cases[] = {
      {"ZyXEL\x02\0\0\0\0"sv, Kind::kZvd},
      {"RMD1Zyxel 2"sv, Kind::kRmd},
      {"Creative Voice File\x1a"sv, Kind::kVoc},
      {"RIFF\x24\0\0\0WAVEfmt "sv, Kind::kWav},
      {"RIFF\x24\0\0\0AVI LIST"sv, Kind::kUnknown},
      {"fLaC\0\0\0\x22"sv, Kind::kFlac},
      {"OggS\0\x02"sv, Kind::kOgg},
      {"FORM\0\0\0\x10" "AIFF"sv, Kind::kAiff},
      {"FORM\0\0\0\x10" "AIFC"sv, Kind::kAiff},
      {"FORM\0\0\0\x10" "8SVX"sv, Kind::kUnknown},
      {".snd\0\0\0\x18"sv, Kind::kAu},
      {"ID3\x03\0"sv, Kind::kMp3},
      {"ZyX"sv, Kind::kUnknown},
      {"RIFF"sv, Kind::kUnknown},
      {""sv, Kind::kUnknown},
  };
  for (const auto& [head, kind] : cases) EXPECT_EQ(KindOfStart(Bytes(head)), kind) << head;
}

TEST(Containers, NamesAndExtensionsFindTheirRow) {
  const std::pair<std::string_view, Kind> names[] = {
      {"speech.zvd", Kind::kZvd}, {"DIR/SPEECH.ZVD", Kind::kZvd}, {"a.Rmd", Kind::kRmd},
      {"x.flac", Kind::kFlac},    {"x.w64", Kind::kSound},        {"voc.d/noext", Kind::kUnknown},
      {"noext", Kind::kUnknown},  {"x.txt", Kind::kUnknown},       {"x.", Kind::kUnknown},
  };
  for (const auto& [name, kind] : names) EXPECT_EQ(KindOf(name), kind) << name;
  for (const Container& c : Containers()) {
    // Rows without a name cannot be asked for by name, so the rules below do not bind them.
    if (c.name.empty()) continue;
    EXPECT_EQ(KindFromName(c.name), c.kind) << c.name;
    EXPECT_TRUE(c.modemData || c.outOfModem) << c.name << " can be named as a target";
    EXPECT_TRUE(c.intoModem) << c.name;
  }
  EXPECT_EQ(KindFromName("MP3"), Kind::kMp3);
  EXPECT_EQ(KindList("."), ".zvd, .rmd, .voc, .wav, .flac, .ogg, .opus, .mp3, .aiff or .au");
  EXPECT_EQ(DefaultTarget(Kind::kRmd), Kind::kVoc);
  EXPECT_EQ(DefaultTarget(Kind::kSound), Kind::kZvd);
  // kSound covers files such as x.w64, which have a default target but cannot be one themselves.
  EXPECT_FALSE(IsTarget(Kind::kSound));
  EXPECT_FALSE(IsTarget(Kind::kUnknown));
}

}  // namespace
}  // namespace varkel::zvdconv
