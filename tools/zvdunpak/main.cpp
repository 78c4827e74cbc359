// Zvdunpak: converts one ZVD file with 2-bit or 3-bit ADPCM into a VOC file.
#include <cstdio>
#include <string>
#include <vector>

#include "core/voc_codec.h"
#include "core/zvd_info.h"
#include "tools/common/names.h"
#include "tools/common/report.h"
#include "tools/common/screen.h"

namespace {

using namespace varkel;
using namespace varkel::tools;

const std::string kMark = Cp437(254);

std::vector<std::string> UsageText() {
  return {
      kMark,
      kMark + "  ZyXEL to VOC file converter, commandline version ",
      kMark + "  " + "Version 2.50" + " ,11 Apr 1993 ",
      kMark,
      kMark + "  Usage: Zvdunpak Zyxname.ext [Vocname[.Voc]] ",
      kMark,
      kMark + "  if <Vocname.Voc> is omitted, Zyxname.VOC is created! ",
      kMark,
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
    Usage(UsageText(), false);
    return kExitOk;
  }
  if (args.empty() || args.size() > 2) Usage(UsageText(), true);

  std::string zvd_name = UpperName(args[0]);
  std::string voc_name = args.size() == 2 ? UpperName(args[1]) : zvd_name;
  if (NameHasDot(voc_name)) voc_name = CutAtDot(voc_name) + ".VOC";
  if (!NameHasDot(zvd_name)) zvd_name += ".ZVD";

  if (!tools::FileExists(zvd_name)) {
    if (StandardOutputIsTerminal()) std::fputs("\033[H\033[2J", stdout);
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
