// Writes the seed corpora of the fuzz targets: small real files built by the
// tests' own fixtures, and the ZVD and WAV files the suite's converters make
// of them. Usage: make_seeds <folder> <manual>; one subfolder per target.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "celp/celp_in_core.h"
#include "core/rmd.h"
#include "core/voc_codec.h"
#include "core/wav_codec.h"
#include "settings/config.h"
#include "tests/celp/speech_like.h"
#include "tests/player/sound_fixtures.h"

namespace {

using varkel::test::Bytes;
using varkel::test::operator+;
namespace fx = varkel::test;

// Set by main from the first argument before anything is saved; the helpers build their paths on
// it and put their temporary files there too.
std::string root;

// Makes the target's subfolder on first use; mkdir's result is ignored because later seeds find
// the folder there. Only one level is made, so root must exist already. A seed of the same name is
// replaced.
void Save(const std::string& target, const std::string& name, const Bytes& b) {
  const std::string dir = root + "/" + target;
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                          static_cast<std::streamsize>(b.size()));
}

// Reads the whole file and then cuts it to `max` bytes; a file that cannot be opened gives empty
// Bytes.
Bytes Load(const std::string& path, std::size_t max = SIZE_MAX) {
  std::ifstream f(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() > max) b.resize(max);
  return b;
}

// For targets that take their switches from data[0] and strip it before using the rest.
Bytes Prefixed(std::uint8_t choice, const Bytes& b) { return Bytes{choice} + b; }
// The wavmaker target starts behind the 26-byte VOC header, so its seeds must too. `voc` must hold
// at least 26 bytes.
Bytes AfterHeader(const Bytes& voc) { return Bytes(voc.begin() + 26, voc.end()); }

// The file a converter makes of `source`, through the real converter.
Bytes VocToZvd(const Bytes& voc, std::uint8_t compression) {
  const std::string in = root + "/tmp.voc", out = root + "/tmp.zvd";
  // The target "." puts the file into root itself, beside the subfolders; it is removed again
  // below, so it never becomes a seed.
  Save(".", "tmp.voc", voc);
  varkel::OpenVocCodec(in, out, compression, 10, nullptr, varkel::TargetNames::kDos,
                       &varkel::celp::InProcessCelpCoder())
      .VocToZvd();
  Bytes z = Load(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return z;
}
Bytes ZvdToWav(const Bytes& zvd) {
  const std::string in = root + "/tmp.zvd", out = root + "/tmp.wav";
  Save(".", "tmp.zvd", zvd);
  varkel::OpenWavCodec(in, out, 0, 10).ZvdToWav();
  Bytes w = Load(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_seeds <folder> <manual>\n", stderr);
    return 2;
  }
  root = argv[1];
  // Has to come before the first Save, which makes just the level below.
  mkdir(root.c_str(), 0755);

  const Bytes speech = testsignal::SpeechLike(0.25);
  // The first string becomes the seed's file name. The entry at index 0 must stay the speech one,
  // since the ZVD seeds below are converted from it.
  const std::vector<std::pair<std::string, Bytes>> vocs = {
      {"plain", fx::VocHead() + fx::Sound(152, speech) + fx::Terminator()},
      {"blocks", fx::VocHead() + fx::Sound(152, fx::Ramp(300)) + fx::Continuation(fx::Ramp(100, 7)) +
                     fx::Silence(500, 152) + fx::Marker(3) + fx::Text("hello") + fx::Terminator()},
      {"loop", fx::VocHead() + fx::RepeatStart(3) + fx::Sound(166, fx::Ramp(64)) + fx::Silence(100, 166) +
                   fx::RepeatEnd() + fx::Sound(166, fx::Ramp(8)) + fx::Terminator()},
      {"endless", fx::VocHead() + fx::RepeatStart(0xFFFF) + fx::Sound(152, fx::Ramp(32)) + fx::RepeatEnd()},
      {"extended", fx::VocHead() + fx::Block(8, {0x00, 0xD3, 0, 1}) + fx::Sound(211, fx::Ramp(200)) +
                       fx::Terminator()},
      {"packed", fx::VocHead() + fx::Sound(152, fx::Ramp(40), 1) + fx::Terminator()},
      {"short", fx::VocHead() + fx::Block(1, Bytes{152, 0} + fx::Ramp(20), 5000)},
  };
  // The same speech under compressions 1, 2 and 3. The WAV made further down comes from the first
  // of these, so the order VOC, ZVD, WAV is fixed.
  const Bytes zvd2 = VocToZvd(vocs[0].second, 1);
  const Bytes zvd3 = VocToZvd(vocs[0].second, 2);
  const Bytes celp = VocToZvd(vocs[0].second, 3);
  const std::vector<std::pair<std::string, Bytes>> zvds = {{"adpcm2", zvd2}, {"adpcm3", zvd3}, {"celp", celp}};
  const Bytes wav = ZvdToWav(zvd2);
  const std::vector<std::pair<std::string, Bytes>> wavs = {
      {"suite", wav},
      {"canonical", fx::CanonicalWav(fx::Ramp(500))},
      {"chunks", fx::Riff(fx::Chunk("LIST", {'I', 'N', 'F', 'O'}) + fx::Format(1, 2, 22050, 8) +
                          fx::Chunk("data", fx::Ramp(401)))},
      {"sixteen", fx::Riff(fx::Format(1, 1, 11025, 16) + fx::Chunk("data", fx::Ramp(400)))},
      {"promise", fx::Riff(fx::Format(1, 1, 11025, 8) + fx::Chunk("data", fx::Ramp(100), 0xFFFFFFF0))},
  };

  for (const auto& [name, b] : vocs) {
    Save("voc_info", name, b);
    Save("voc_blocks", name, b);
    Save("celp_voc", name, Prefixed(0, b));
    // The sound_plan target reads an odd first byte as VOC and an even one as WAVE, hence 1 here
    // and 0 for the WAV seeds below.
    Save("sound_plan", name, Prefixed(1, b));
    // Decoded by the wavmaker target: 0 is mono at 11025 with nothing expanded; 3 is stereo at
    // 22050; 0x19 is stereo at 11025 with silence and loops expanded; 0x3E is mono at 11025 with
    // both expanded and a 5-byte read buffer. The name ends in the decimal value, so 0x19 gives
    // "plain25".
    for (std::uint8_t choice : {0, 3, 0x19, 0x3E}) Save("wavmaker", name + std::to_string(choice), Prefixed(choice, AfterHeader(b)));
    for (std::uint8_t choice : {0x00, 0xA1, 0xF2}) Save("voc_to_zvd", name + std::to_string(choice), Prefixed(choice, b));
  }
  // The voc_blocks target runs its RIFF reader over the same input as its VOC reader, so it gets
  // both kinds of file.
  for (const auto& [name, b] : wavs) Save("voc_blocks", "wav-" + name, b);
  for (const auto& [name, b] : zvds) {
    Save("zvd_info", name, b);
    for (std::uint8_t choice : {0x08, 0xA9, 0xF4}) {
      Save("zvd_to_voc", name + std::to_string(choice), Prefixed(choice, b));
      Save("zvd_to_wav", name + std::to_string(choice), Prefixed(choice, b));
    }
  }
  Save("celp_decoder", "celp", celp);
  // The searching encoder: the first byte the width and level, the second the
  // pieces' size, then 16-bit samples.
  const std::vector<std::int16_t> speech16 = testsignal::SpeechLike16(0.1, 3, 2.0);
  Bytes samples16;
  for (std::int16_t x : speech16) {
    // Low byte first: a sample of 0x1234 is stored as 34 12.
    samples16.push_back(static_cast<std::uint8_t>(x));
    samples16.push_back(static_cast<std::uint8_t>(x >> 8));
  }
  for (std::uint8_t choice : {0x00, 0x03, 0x0B}) Save("adpcm_search", "speech" + std::to_string(choice), Bytes{choice, 99} + samples16);
  // zvdconv: the first byte's low three bits pick the source's kind, the next
  // two the target's (0 .zvd, 1 .rmd, 2 .voc, 3 .flac).
  const auto rmd = varkel::RmdHeader::ForZvd(1);
  // An RMD header followed by the ZVD's data without its 16-byte header. Header and data must
  // agree: both are made for compression 1.
  const Bytes rmd2 = Bytes(rmd.bytes.begin(), rmd.bytes.end()) + Bytes(zvd2.begin() + 16, zvd2.end());
  // 0x01 is source 1 (.rmd) and target 0 (.zvd); 0x11 keeps the source and has 2 in the target
  // bits, .voc.
  Save("zvdconv_sound", "rmd-to-zvd", Prefixed(0x01, rmd2));
  Save("zvdconv_sound", "rmd-to-voc", Prefixed(0x11, rmd2));
  for (const auto& [name, b] : zvds) {
    Save("zvdconv_sound", name + "-to-rmd", Prefixed(0x08, b));
    Save("zvdconv_sound", name + "-to-flac", Prefixed(0x18, b));
  }
  // 0x82 is source 2 (.voc) and target 0 (.zvd). The upper three bits are 4, and 4 % 3 is not 0,
  // so bits becomes 2 + 4 % 2 = 2; the top bit also turns resampling on.
  for (const auto& [name, b] : vocs) Save("zvdconv_sound", "voc-" + name, Prefixed(0x82, b));
  for (const auto& [name, b] : wavs) Save("zvdconv_sound", "wav-" + name, Prefixed(0x0B, b));
  for (const auto& [name, b] : wavs) {
    Save("wav_info", name, b);
    // At most the first 44 bytes; the minimum keeps the end iterator inside a shorter file.
    Save("wav_source", name, Bytes(b.begin(), b.begin() + std::min<std::size_t>(b.size(), 44)));
    Save("wav2voc", name, b);
    Save("sound_plan", name, Prefixed(0, b));
    for (std::uint8_t choice : {0x00, 0xA1}) Save("wav_to_zvd", name + std::to_string(choice), Prefixed(choice, b));
  }

  varkel::settings::Config config;
  const auto defaults = varkel::settings::EncodeConfig(config);
  Save("config", "default", Bytes(defaults.begin(), defaults.end()));
  config.Port = 1, config.Irq = 1, config.AdpcmFormat = 2, config.SaverDelay = 5, config.Volume = 15;
  const auto set = varkel::settings::EncodeConfig(config);
  Save("config", "set", Bytes(set.begin(), set.end()));

  Save("document", "manual", Load(argv[2], 16384));
  // Tabs, a CR LF end, a line of 300 characters, UTF-8 text, and last two bytes that are not valid
  // UTF-8 on a line without an end: three newlines, so the target accepts three or four lines.
  const std::string text = "\tTab\tstops\r\n" + std::string(300, 'x') + "\n\xc3\xa4\xc3\xb6\xe2\x94\x80\n\x84\x94";
  Save("document", "edges", Bytes(text.begin(), text.end()));

  // The first byte sets the piece size as 1 + byte % 200: 0x05 gives 6 bytes at a time, 0xc8 gives
  // 1, 0x10 gives 17 and 0x01 gives 2. The literal after \xc8 is split because the A of ATE0 would
  // otherwise be read as another hex digit.
  for (const std::string& s : {std::string("\x05\r\nOK\r\n"), std::string("\xc8" "ATE0\r\r\nOK\r\n"),
                               std::string("\x10\r\n1496E\r\n\r\nOK\r\n"), std::string("\x01\r\n0,1,2,8\r\n\rOK\r")}) {
    // Named by length and first byte, as in "7-5". Without the cast a signed char would turn 0xc8
    // into -56.
    Save("read_response", std::to_string(s.size()) + "-" + std::to_string(static_cast<unsigned char>(s[0])),
         Bytes(s.begin(), s.end()));
  }
  return 0;
}
