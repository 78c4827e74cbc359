// Zvdpack: converts one VOC file into a ZVD file with 2-bit or 3-bit ADPCM.
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/cli.h"
#include "platform/files.h"
#include "core/byte_io.h"
#include "core/voc.h"
#include "core/voc_codec.h"
#include "core/zvd.h"
#include "tools/common/names.h"
#include "tools/common/report.h"
#include "tools/common/screen.h"

namespace {

using namespace varkel;
using namespace varkel::tools;

const std::string kMark = Cp437(254);
constexpr std::string_view kVersion = "2.50";  // the banner's, and --version

std::vector<std::string> UsageText() {
  return {
      kMark,
      kMark + "  VOC to ZyXEL file converter, commandline version ",
      kMark + "  " + "Version " + std::string(kVersion) + " ,11 Apr 1993 ",
      kMark,
      kMark + "  Usage: Zvdpack Vocname.voc [Zyxname[.ZVD]] [/2 | /3]",
      kMark,
      kMark + "  if <Zyxname.zvd> is omitted, Vocname.ZVD is created! ",
      kMark + "  Default compression is 2-Bit-ADPCM (= /2).",
      kMark + " \".ZVD\" is always used as resulting extension! ",
      kMark,
  };
}

constexpr const char* kMore =
    "Converts the VOC file (8-bit, 9174 to 10101 samples/s) into a ZVD file of the\n"
    "modem. A folder as the second parameter takes the ZVD file under its\n"
    "default name.\n"
    "\n"
    "  /2, -2      2-bit ADPCM (the default)\n"
    "  /3, -3      3-bit ADPCM\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

// The compression of a switch's digit: "2" gives 1, "3" gives 2; anything
// else is out of range.
int CompressionOf(const std::string& s, std::size_t at) {
  // The character code less '1' is the result, so '3' gives 2 and '0' gives -1. A position past
  // the end also gives -1, which main refuses.
  return at < s.size() ? static_cast<unsigned char>(s[at]) - '1' : -1;
}

// A full path begins with "/" as the switches do: the second parameter is a
// switch only when it holds no further "/" and names nothing that exists.
bool IsSwitch(const std::string& p) {
  if (p.empty()) return false;
  // A lone "/" counts as a switch although the root folder exists; with no digit after it, main
  // then refuses it.
  if (p[0] == '-' || p == "/") return true;
  // "/3" is a switch unless something of that name exists, while "/tmp/x" is a name because of its
  // second "/".
  return p[0] == '/' && p.find('/', 1) == std::string::npos && !ResolvePath(p);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = cli::AnswerStandardOptions(argc, argv, "zvdpack", HelpText(UsageText(), kMore), {}, kVersion)) return *code;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto refuse = [](const std::string& why) { return UsageFailure("zvdpack", UsageText(), why); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    // "-3" is a compression switch in second place (and ignored in third, as
    // any third parameter without "/"); "--word" and a leading "-" are options.
    const std::string& a = args[i];
    if (a.size() > 1 && a[0] == '-' && (i == 0 || a[1] == '-'))
      return refuse("unknown option " + a);
  }
  if (args.empty()) return refuse("no VOC file given");
  if (args.size() > 3) return refuse("at most three parameters: VOC file, ZVD file, /2 or /3");

  int compression = 1;
  std::string voc_name = UpperName(args[0]);
  std::string zvd_name;
  std::string compression_switch;
  if (args.size() == 2) {
    const std::string& p = args[1];
    if (IsSwitch(p)) {
      compression = CompressionOf(p, 1);
      compression_switch = p;
      zvd_name = voc_name;
    } else {
      zvd_name = p;  // as typed
    }
  } else if (args.size() == 3) {
    zvd_name = UpperName(args[1]);
    if (!args[2].empty() && args[2][0] == '/') {
      compression = CompressionOf(args[2], 1);
      compression_switch = args[2];
    }
  }
  if (zvd_name.empty()) zvd_name = voc_name;
  if (!NameHasDot(voc_name)) voc_name += ".VOC";
  zvd_name = IntoFolder(zvd_name, voc_name);
  zvd_name = CutAtDot(zvd_name) + ".ZVD";
  if (compression != 1 && compression != 2)
    return refuse(compression_switch + " is no compression switch: /2 or /3");

  if (!tools::FileExists(voc_name)) {
    Usage(UsageText(), false);
    std::fprintf(stderr, ">  ERROR: \"%s\" not found.\n", voc_name.c_str());
    return kExitNotFound;
  }

  // One descriptor for the record and the conversion; a file that cannot be
  // opened gets an empty record, and the codec tells why.
  std::error_code ignored;
  File source = File::OpenRead(voc_name, ignored);
  const VocInfo info = WithFileInput(source, [](ByteInput& input) {
    return ReadVocInfo(input, [](std::int32_t length) {
      std::printf("Blocktyp 2 Datenl%s : %d Byte\n", (Cp437(132) + "nge").c_str(), length);
    });
  });
  std::fflush(stdout);

  char duration[32];
  std::snprintf(duration, sizeof duration, "%5.2f", info.Duration / 100.0);
  VocConvStatus status;
  VocCodec codec;
  {
    InfoBox box(" VOC -> ZVD ", "\n Converting : " + voc_name + "\n   to       : " + zvd_name +
                                    "\n Format     : " + std::string(ZvdFormatName(static_cast<ZvdCompression>(compression))) +
                                    "\n Duration   : " + duration + " sec.");
    codec = OpenVocCodec(std::move(source), voc_name, zvd_name, static_cast<std::uint8_t>(compression), 10);
    status = codec.IsOpen() ? codec.VocToZvd() : codec.Status();
  }
  return FinishConversion(codec, status, voc_name);
}
