// Zvdunpak: converts one ZVD file with 2-bit or 3-bit ADPCM into a VOC file.
#include <cstdio>
#include <string>
#include <vector>

#include "core/voc_codec.h"
#include "platform/cli.h"
#include "core/zvd_info.h"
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
      kMark + "  ZyXEL to VOC file converter, commandline version ",
      kMark + "  " + "Version " + std::string(kVersion) + " ,11 Apr 1993 ",
      kMark,
      kMark + "  Usage: Zvdunpak Zyxname.ext [Vocname[.Voc]] ",
      kMark,
      kMark + "  if <Vocname.Voc> is omitted, Zyxname.VOC is created! ",
      kMark,
  };
}

constexpr const char* kMore =
    "Converts the ZVD file (2-bit or 3-bit ADPCM) into a VOC file (8-bit,\n"
    "time constant 152). A folder as the second parameter takes the VOC file\n"
    "under its default name.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto code = cli::AnswerStandardOptions(argc, argv, "zvdunpak", HelpText(UsageText(), kMore), {}, kVersion)) return *code;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto refuse = [](const std::string& why) { return UsageFailure("zvdunpak", UsageText(), why); };
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Zvdunpak has no switches: a word that begins with "-" is an option.
    const std::string& a = args[i];
    if (a.size() > 1 && a[0] == '-')
      return refuse("unknown option " + a);
  }
  if (args.empty()) return refuse("no ZVD file given");
  if (args.size() > 2) return refuse("at most two parameters: ZVD file and VOC file");

  std::string zvd_name = UpperName(args[0]);
  // A VOC name made from the ZVD name always gets .VOC, as the usage
  // promises ("Zyxname.VOC is created!"); a second parameter without a dot
  // is used as it is.
  std::string voc_name = zvd_name;
  bool made = true;
  if (args.size() == 2) {
    const std::string given = UpperName(args[1]);
    voc_name = IntoFolder(given, zvd_name);
    made = voc_name != given;
  }
  if (made || NameHasDot(voc_name)) voc_name = CutAtDot(voc_name) + ".VOC";
  if (!NameHasDot(zvd_name)) zvd_name += ".ZVD";

  if (!tools::FileExists(zvd_name)) {
    Usage(UsageText(), false);
    std::fprintf(stderr, ">  ERROR: \"%s\" not found.\n", zvd_name.c_str());
    return kExitNotFound;
  }

  const ZvdInfo info = ReadZvdInfo(zvd_name);
  VocConvStatus status;
  VocCodec codec;
  {
    InfoBox box(" ZVD -> VOC ", "\n Converting : " + zvd_name + "\n   to       : " + voc_name +
                                    "\n Format     : " + info.CompressionName +
                                    "\n Duration   : " + std::to_string(info.Seconds) + " sec.");
    codec = OpenVocCodec(zvd_name, voc_name, 0, 10);
    status = codec.IsOpen() ? codec.ZvdToVoc(CelpSourceRule::kRefuseFirst) : codec.Status();
  }
  return FinishConversion(codec, status, zvd_name);
}
