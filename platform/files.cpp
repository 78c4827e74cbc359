/*
 * Resolves DOS-style names on a case-sensitive POSIX file system, then searches folders and reads,
 * writes, renames and removes files under the resolved names. Path lookups try the spelling as
 * given before they scan a folder for a case-insensitive match, so a correctly spelled name costs
 * no scan. Searches resolve their folder first and then list it in a single pass that filters by
 * type and pattern. The File methods wrap a descriptor and report failures through an error_code,
 * which they clear on entry. No lookup is cached, so a resolved path is only as current as the
 * moment it was made.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/letter_case.h"

namespace varkel {
namespace {

// Reads errno, so it has to run directly after the failing call, before a cleanup call such as
// close can overwrite the value.
std::error_code LastError() { return {errno, std::generic_category()}; }

// Errors of the file layer that have no errno.
class FileErrors final : public std::error_category {
 public:
  const char* name() const noexcept override { return "varkel file"; }
  std::string message(int) const override { return "not a regular file"; }
};

// An error_code keeps a pointer to its category, and categories compare by address, so there must
// be one object that outlives its users.
const std::error_category& FileErrorCategory() {
  static const FileErrors category;
  return category;
}

// The lengths are compared first to avoid building two upper-cased strings for names that cannot
// be equal. This works because a to z and the umlauts take the same number of UTF-8 bytes in both
// cases.
bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperName(a) == UpperName(b);
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
// Any failure, a lack of permission included, reads as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An empty folder stands for the current one and must not gain a slash, which would turn a
// relative name into an absolute one.
std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The entry of `dir` whose name equals `component` case-insensitively; the
// first in name order when several differ only in case.
std::optional<std::string> MatchInDir(const std::string& dir, std::string_view component) {
  // A folder that cannot be opened gives the same answer as one without a match.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    // Keeping the smallest name in byte order makes the result independent of the order readdir
    // delivers: for "foo", "FOO" wins over "Foo". The name is copied because the entry's buffer
    // may be reused by the next readdir.
    if (EqualFold(n, component) && (!best || n < *best)) best = std::string(n);
  }
  closedir(d);
  return best;
}

// Resolves the folder components of a path; the last component is returned
// apart so that callers decide whether it must exist.
bool ResolveFolders(std::string_view name, std::string& folder, std::string& last) {
  std::string prefix;
  std::size_t pos = 0;
  if (!name.empty() && name[0] == '/') {
    prefix = "/";
    pos = 1;
  }
  std::size_t slash = name.rfind('/');
  // For "/name" the slash is at 0 and pos is 1; without the slash < pos test the length would wrap
  // around and "name" would be taken for a folder.
  std::string_view dirs = (slash == std::string_view::npos || slash < pos)
                              ? std::string_view()
                              : name.substr(pos, slash - pos);
  last = std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
  folder = prefix;
  std::size_t start = 0;
  while (start <= dirs.size() && !dirs.empty()) {
    std::size_t end = dirs.find('/', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string_view comp = dirs.substr(start, end - start);
    start = end + 1;
    // Empty components, as in "a//b", are dropped. "." and ".." are joined as they stand, without
    // a lookup.
    if (comp.empty() || comp == "." || comp == "..") {
      if (!comp.empty()) folder = Join(folder, comp);
    } else {
      std::string exact = Join(folder, comp);
      if (Exists(exact)) {
        folder = exact;
      } else if (auto m = MatchInDir(folder, comp)) {
        folder = Join(folder, *m);
      } else {
        folder = exact;
        return false;
      }
    }
    if (end == dirs.size()) break;
  }
  return true;
}

// Both texts must already be upper-cased. After a mismatch the last '*' takes one more byte and
// matching resumes behind it. With "A*C" and "ABCC", the star first takes nothing, then "B", then
// "BC", after which the final C ends both texts.
bool MatchFolded(std::string_view p, std::string_view n) {
  // Iterative '*' backtracking: linear in practice, no recursion depth.
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// `upper` is UpperName(pattern), made once for a whole folder.
bool MatchUpper(std::string_view pattern, std::string_view upper, std::string_view name) {
  // The general matcher would demand a dot for "*.*", so names without one depend on this
  // shortcut.
  if (pattern == "*.*" || pattern == "*") return true;
  const std::string n = UpperName(name);
  // For "read*.*" and "README" the full pattern fails for want of a dot; the retry below drops the
  // last two bytes and "READ*" matches.
  if (MatchFolded(upper, n)) return true;
  // "NAME.*" also matches "NAME", as DOS finds files without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return MatchFolded(upper.substr(0, upper.size() - 2), n);
  return false;
}

}  // namespace

std::optional<std::string> ResolvePath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // A name that exists as written resolves to itself: one lookup instead of
  // one per folder on the way (names with empty components are tidied below).
  if (name.back() != '/' && name.find("//") == std::string_view::npos) {
    std::string exact(name);
    if (Exists(exact)) return exact;
  }
  std::string folder, last;
  if (!ResolveFolders(name, folder, last)) return std::nullopt;
  // These endings name a folder already resolved, or one relative to it, so there is no spelling
  // left to match. "voice/" can thus come back as "VOICE", without the slash.
  if (last.empty() || last == "." || last == "..") {
    std::string p = last.empty() ? folder : Join(folder, last);
    if (p.empty()) p = ".";
    return Exists(p) ? std::optional<std::string>(p) : std::nullopt;
  }
  std::string exact = Join(folder, last);
  if (Exists(exact)) return exact;
  if (auto m = MatchInDir(folder, last)) return Join(folder, *m);
  return std::nullopt;
}

// Unlike ResolvePath, this always yields a path: when no entry matches, the last component keeps
// the spelling given.
std::string CreationPath(std::string_view name) {
  std::string folder, last;
  ResolveFolders(name, folder, last);
  std::string exact = Join(folder, last);
  if (last.empty() || Exists(exact)) return exact;
  if (auto m = MatchInDir(folder, last)) return Join(folder, *m);
  return exact;
}

// stat follows links here, so a link to a regular file counts, while a dangling link resolves but
// gives false.
bool IsRegularFile(std::string_view name) {
  auto p = ResolvePath(name);
  struct stat st;
  return p && stat(p->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(std::string_view name) {
  auto p = ResolvePath(name);
  struct stat st;
  return p && stat(p->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives 0 without a slash, and the path's length when it ends in one.
std::size_t NameStart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// A dot before the last component belongs to a folder: "v1.2/readme" gives npos. "a.tar.gz" gives
// 5, the last dot.
std::size_t ExtensionDot(std::string_view path) {
  const auto dot = path.rfind('.');
  return dot == std::string_view::npos || dot < NameStart(path) ? std::string_view::npos : dot;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return MatchUpper(pattern, UpperName(pattern), name);
}

namespace {

// The folder a search looks in: "" stays the current one, anything else is
// resolved DOS-style.
bool ResolveFolder(std::string_view dir, std::string& resolved, std::error_code& ec) {
  // On failure `resolved` stays empty, which would otherwise mean the current folder, so callers
  // must check the result before using it.
  resolved.clear();
  if (dir.empty()) return true;
  auto r = ResolvePath(dir);
  if (!r) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  resolved = std::move(*r);
  return true;
}

std::vector<FolderEntry> ListFolder(const std::string& dir, std::string_view pattern, bool files, bool folders,
                                    FolderDetails details, std::error_code& ec) {
  std::vector<FolderEntry> found;
  // The folder is opened as a descriptor first because fstatat below looks entries up relative to
  // it. O_DIRECTORY makes other file types fail here.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : fdopendir(fd);
  if (!d) {
    ec = LastError();
    // Only a successful fdopendir takes over the descriptor; after a failure it still has to be
    // closed here.
    if (fd >= 0) ::close(fd);
    return found;
  }
  const std::string upper_pattern = UpperName(pattern);
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    // Also skips "." and "..".
    if (n.empty() || n[0] == '.') continue;
    const unsigned char type = e->d_type;
    // Links and entries of unknown type stay candidates for both kinds until fstatat tells what
    // they are.
    const bool may_be_file = files && (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN);
    const bool may_be_folder = folders && (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN);
    // The name is tested before any lookup, so a known regular file that does not match is dropped
    // without a system call.
    const bool wanted_file = may_be_file && MatchUpper(pattern, upper_pattern, n);
    if (!wanted_file && !may_be_folder) continue;
    if (details == FolderDetails::kWhereNeeded && (type == DT_REG || type == DT_DIR)) {
      found.push_back({std::string(n), 0, 0, type == DT_DIR, false});
      continue;
    }
    struct stat st;
    // With flags 0 links are followed. An entry that vanished meanwhile, or a dangling link, is
    // left out without an error.
    if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
    // wanted_file is tested again because an entry of unknown type may have got this far only as a
    // possible folder.
    if (S_ISREG(st.st_mode) && wanted_file)
      found.push_back({std::string(n), std::uint64_t(st.st_size), std::int64_t(st.st_mtime), false, true});
    else if (S_ISDIR(st.st_mode) && folders)
      found.push_back({std::string(n), 0, std::int64_t(st.st_mtime), true, true});
  }
  // This closes fd too, so it must not be closed separately.
  closedir(d);
  return found;
}

}  // namespace

std::vector<FolderEntry> ReadFolder(std::string_view dir, std::string_view pattern, std::error_code& ec,
                                    FolderDetails details) {
  ec.clear();
  std::string resolved;
  if (!ResolveFolder(dir, resolved, ec)) return {};
  // The pattern restricts files only; subfolders are listed whatever their names.
  return ListFolder(resolved, pattern, !pattern.empty(), true, details, ec);
}

std::vector<FoundFile> FindFiles(std::string_view mask, std::error_code& ec) {
  ec.clear();
  std::vector<FoundFile> found;
  std::size_t slash = mask.rfind('/');
  std::string_view pattern = slash == std::string_view::npos ? mask : mask.substr(slash + 1);
  std::string dir;
  if (slash != std::string_view::npos && !ResolveFolder(mask.substr(0, slash == 0 ? 1 : slash), dir, ec))
    return found;
  for (FolderEntry& e : ListFolder(dir, pattern, true, false, FolderDetails::kAll, ec))
    found.push_back({e.name, Join(dir, e.name), e.size, e.mtime});
  std::sort(found.begin(), found.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

std::vector<std::string> FindDirectories(std::string_view dir, std::error_code& ec) {
  ec.clear();
  std::vector<std::string> found;
  std::string base;
  if (!ResolveFolder(dir, base, ec)) return found;
  // Only names are needed, so entries whose type is known cost no lookup.
  for (FolderEntry& e : ListFolder(base, {}, false, true, FolderDetails::kWhereNeeded, ec)) found.push_back(std::move(e.name));
  std::sort(found.begin(), found.end());
  return found;
}

// ---- File

File::File(File&& other) noexcept
    : fd_(other.fd_), owned_(other.owned_), path_(std::move(other.path_)) {
  // The source gives up the descriptor; otherwise both destructors would close it.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before it is overwritten, and a close error is lost
    // here. The self-assignment test keeps a File from closing its own descriptor.
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = other.fd_;
    owned_ = other.owned_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  // A destructor cannot report a failed close; callers who need to know call Close first.
  if (fd_ >= 0 && owned_) ::close(fd_);
}

File File::OpenRead(std::string_view name, std::error_code& ec) {
  ec.clear();
  auto p = ResolvePath(name);
  if (!p) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    // A File that failed to open still carries a path: the name as given when nothing resolved,
    // else the resolved one.
    return File(-1, std::string(name), true);
  }
  // Without O_NONBLOCK a FIFO with no writer would block the open for good.
  int fd = ::open(p->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    ec = LastError();
    return File(-1, *p, true);
  }
  struct stat st;
  // A source is read to its end and sized first: a FIFO, a socket or an
  // endless device (/dev/zero) cannot be one.
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    ec = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory) : NotRegularFile();
    return File(-1, *p, true);
  }
  // O_NONBLOCK was wanted for the open only, so it is cleared before the descriptor is handed out.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return File(fd, *p, true);
}

File File::OpenReadWrite(std::string_view name, std::error_code& ec) {
  ec.clear();
  auto p = ResolvePath(name);
  if (!p) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return File(-1, std::string(name), true);
  }
  // Without O_CREAT a file that disappears after the lookup gives an error instead of a new empty
  // file.
  int fd = ::open(p->c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) ec = LastError();
  return File(fd, *p, true);
}

// Not owned, so neither the destructor nor Close closes descriptor 1, which the rest of the
// process may still use.
File File::StandardOutput() { return File(STDOUT_FILENO, "-", false); }

std::size_t File::Read(void* buf, std::size_t n, std::error_code& ec) {
  ec.clear();
  auto* p = static_cast<unsigned char*>(buf);
  std::size_t got = 0;
  // One read may deliver less than asked, for example 60 of 100 bytes, so the loop continues until
  // the buffer is full or read returns 0. After an error the file position may have moved although
  // 0 is returned.
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      ec = LastError();
      return 0;
    }
    if (r == 0) break;
    got += std::size_t(r);
  }
  return got;
}

bool File::Write(const void* buf, std::size_t n, std::error_code& ec) {
  ec.clear();
  const auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    ssize_t r = ::write(fd_, p, n);
    if (r < 0) {
      // Interrupted before any byte was written, so the same range can be tried again.
      if (errno == EINTR) continue;
      ec = LastError();
      // Part of the data may already have been written by now.
      return false;
    }
    p += r;
    n -= std::size_t(r);
  }
  return true;
}

bool File::Seek(std::uint64_t pos, std::error_code& ec) {
  ec.clear();
  if (::lseek(fd_, off_t(pos), SEEK_SET) < 0) {
    ec = LastError();
    return false;
  }
  return true;
}

std::uint64_t File::Tell(std::error_code& ec) const {
  ec.clear();
  // Moving by 0 from the current position only queries it. As 0 is also a valid position, ec tells
  // a failure apart.
  off_t r = ::lseek(fd_, 0, SEEK_CUR);
  if (r < 0) {
    ec = LastError();
    return 0;
  }
  return std::uint64_t(r);
}

std::uint64_t File::Size(std::error_code& ec) const {
  ec.clear();
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    ec = LastError();
    return 0;
  }
  return std::uint64_t(st.st_size);
}

bool File::Close(std::error_code& ec) {
  ec.clear();
  if (fd_ < 0) return true;
  int fd = fd_;
  // Cleared before closing, so that neither a second Close nor the destructor closes the number
  // again after it may have been given to another file.
  fd_ = -1;
  if (!owned_) return true;
  if (::close(fd) != 0 && errno != EINTR) {
    ec = LastError();
    return false;
  }
  return true;
}

bool RemoveFile(std::string_view name, std::error_code& ec) {
  ec.clear();
  auto p = ResolvePath(name);
  if (!p) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  // unlink removes a symbolic link itself, not the file it points to.
  if (::unlink(p->c_str()) != 0) {
    ec = LastError();
    return false;
  }
  return true;
}

bool RenameFile(std::string_view from, std::string_view to, std::error_code& ec) {
  ec.clear();
  auto src = ResolvePath(from);
  if (!src) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  // An existing file that matches `to` in another spelling is the one replaced, so no second file
  // differing only in case appears.
  std::string dst = CreationPath(to);
  if (::rename(src->c_str(), dst.c_str()) != 0) {
    ec = LastError();
    return false;
  }
  return true;
}

std::string ErrorText(const std::error_code& ec) {
  if (!ec) return "no error";
  // Reasons of the suite's own categories carry their own words.
  if (ec.category() != std::system_category() && ec.category() != std::generic_category())
    return ec.message();
  // Values in the system and generic categories are errno numbers here, which strerror can put
  // into words; a value of another category would be misread as one.
  return std::strerror(ec.value());
}

// The value must not be 0, since an error_code of 0 tests as no error. message() ignores it.
std::error_code NotRegularFile() { return {1, FileErrorCategory()}; }

}  // namespace varkel
