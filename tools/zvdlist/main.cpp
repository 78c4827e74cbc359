// Zvdlist: lists the ZVD files of a folder with compression, size and
// playing time, and a total line.
#include <clocale>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "core/zvd_info.h"
#include "platform/cli.h"
#include "platform/files.h"
#include "tools/zvdlist/listing.h"

namespace {

using namespace varkel;

constexpr const char* kProgram = "zvdlist";

constexpr const char* kHelp =
    "Usage: zvdlist [MASK|FILE|FOLDER]...\n"
    "\n"
    "Lists the ZVD files that match the names given (default *.ZVD; letter case\n"
    "does not matter) with their compression, data size and playing time, and a\n"
    "total line. A mask may name a folder (voice/*.*); a folder alone lists its\n"
    "*.ZVD files. Files that are no ZVD files are left out; a file named\n"
    "without a wildcard that is none is named on standard error (exit 2).\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The files one name stands for; false (and the reason on standard error)
// when it names nothing: a folder that does not exist, or a file that is not
// there. A mask that matches nothing is no error.
// `named` marks the files given by name, which must be ZVD files.
bool Collect(const std::string& name, std::vector<FoundFile>& found, std::vector<bool>& named) {
  std::string mask = name;
  const bool folder = !HasWildcards(name) && IsDirectory(name);
  if (folder) mask = (name.back() == '/' ? name : name + "/") + "*.ZVD";
  std::error_code ec;
  std::vector<FoundFile> files = FindFiles(mask, ec);
  if (!ec && files.empty() && !HasWildcards(mask)) {
    ec = ResolvePath(mask) ? NotRegularFile() : std::make_error_code(std::errc::no_such_file_or_directory);
  }
  if (ec) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, zvdlist::EscapedName(name).c_str(), ErrorText(ec).c_str());
    return false;
  }
  found.insert(found.end(), files.begin(), files.end());
  named.resize(found.size(), !folder && !HasWildcards(mask));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto code = cli::AnswerStandardOptions(argc, argv, kProgram,
                                             "Varkel Directory Lister V" + std::string(zvdlist::kVersion) + "\n" + kHelp,
                                             {}, zvdlist::kVersion))
    return *code;
  // Widths of the names in terminal columns; the listing itself is UTF-8.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");

  std::vector<std::string> names;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      return cli::UsageError(kProgram, "unknown option " + zvdlist::EscapedName(arg));
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty()) names.push_back("*.ZVD");

  int code = cli::kExitOk;
  std::vector<FoundFile> found;
  std::vector<bool> named;
  for (const std::string& name : names) {
    if (!Collect(name, found, named)) code = cli::kExitSource;
  }

  // Described where they were found, listed by their bare names. Files that
  // hold no data are left out silently, and so are those a mask found that
  // are no ZVD files; one asked for by name is a mistake worth saying.
  std::vector<zvdlist::Entry> entries;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const FoundFile& f = found[i];
    const ZvdInfo info = ReadZvdInfo(f.path);
    if (named[i] && info.CompressionName.empty()) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, zvdlist::EscapedName(f.path).c_str(),
                   info.HasMagic ? ("is a ZVD file of an unknown compression (" +
                                    std::to_string(info.Compression) + ")").c_str()
                                 : "is not a ZVD file");
      code = cli::kExitSource;
      continue;
    }
    if (info.DataBytes <= 0) continue;
    entries.push_back({zvdlist::EscapedName(f.name), info.CompressionName, info.DataBytes, info.Seconds});
  }
  for (const std::string& line : zvdlist::ListingLines(entries)) std::printf("%s\n", line.c_str());
  return cli::FinishOutput(kProgram, code);
}
