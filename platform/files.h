// File and name layer: DOS file names on a case-sensitive file system.
//
// Every name the programs open, test, search or delete is resolved here:
// each path component matches case-insensitively (ASCII letters and the
// umlauts), an exact match wins.
// Creating a file over an existing case-insensitive match keeps that file's
// spelling, so "NONAME.ZVD" and "noname.zvd" stay one file. Errors are
// returned as std::error_code, never thrown, never swallowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace varkel {

// The existing file or directory that `name` denotes, DOS-style; nullopt if
// nothing matches. An empty name denotes nothing.
std::optional<std::string> ResolvePath(std::string_view name);

// The path under which `name` is created: its folders resolved, and its last
// component replaced by the spelling of an existing case-insensitive match.
std::string CreationPath(std::string_view name);

// True when `name` resolves to a regular file (not a directory or device).
bool IsRegularFile(std::string_view name);

// True when `name` resolves to a directory.
bool IsDirectory(std::string_view name);

// Where the last component of `path` starts: after its last '/'.
std::size_t NameStart(std::string_view path);
// Where the extension of that component starts: the position of its last
// dot; npos for a name without one.
std::size_t ExtensionDot(std::string_view path);

// DOS-style wildcard match, case-insensitive: '*' any run of characters,
// '?' one character. "*.*" matches every name, also names without a dot,
// and a pattern ending in ".*" matches the bare stem too.
bool WildcardMatch(std::string_view pattern, std::string_view name);

struct FoundFile {
  std::string name;   // the name as stored on disk
  std::string path;   // the folder part of the mask joined with name
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
};

// The regular, non-hidden files matching `mask`, sorted by name. The mask may
// hold a folder part ("voice/*.ZVD"); that folder is resolved DOS-style.
// A folder that does not exist gives an empty list and an error code.
std::vector<FoundFile> FindFiles(std::string_view mask, std::error_code& ec);

// The non-hidden subfolders of `dir` ("" for the current one), sorted.
std::vector<std::string> FindDirectories(std::string_view dir, std::error_code& ec);

struct FolderEntry {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
  bool directory = false;
  bool detailed = true;  // size and mtime filled in
};

// What ReadFolder looks up: every entry's size and time, or only what the
// entry's type alone does not tell (a link, or a file system that gives no
// types); the others come back without details.
enum class FolderDetails { kAll, kWhereNeeded };

// One pass over the folder `dir` ("" for the current one, resolved
// DOS-style): its non-hidden regular files whose names match `pattern` (none
// for an empty one) and its non-hidden subfolders, in the folder's own
// order. Each entry costs at most one lookup, relative to the open folder,
// and a file that does not match none where the file system gives the
// entry's type.
std::vector<FolderEntry> ReadFolder(std::string_view dir, std::string_view pattern, std::error_code& ec,
                                    FolderDetails details = FolderDetails::kAll);

// A file descriptor that closes itself. Move-only.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  static File OpenRead(std::string_view name, std::error_code& ec);
  // Opens an existing file for reading and writing.
  static File OpenReadWrite(std::string_view name, std::error_code& ec);
  // Standard output as a File (not closed by the destructor).
  static File StandardOutput();
  // Takes over an open descriptor, which it closes.
  static File Adopt(int fd, std::string path) { return File(fd, std::move(path), true); }

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Fills the buffer unless the end of the file comes first; returns the
  // bytes read (0 at the end). On error returns 0 and sets ec.
  std::size_t Read(void* buf, std::size_t n, std::error_code& ec);
  // Writes all n bytes or reports why not.
  bool Write(const void* buf, std::size_t n, std::error_code& ec);
  bool Seek(std::uint64_t pos, std::error_code& ec);
  std::uint64_t Tell(std::error_code& ec) const;
  std::uint64_t Size(std::error_code& ec) const;
  // Closes and reports the error a delayed write may give at close.
  bool Close(std::error_code& ec);

 private:
  File(int fd, std::string path, bool owned) : fd_(fd), owned_(owned), path_(std::move(path)) {}
  int fd_ = -1;
  bool owned_ = true;
  std::string path_;
};

bool RemoveFile(std::string_view name, std::error_code& ec);
// Renames `from` (resolved) to CreationPath(to); within one file system.
bool RenameFile(std::string_view from, std::string_view to, std::error_code& ec);

// The system's reason in words ("No such file or directory").
std::string ErrorText(const std::error_code& ec);
// What OpenRead gives for a FIFO, a socket or a device, which a source
// cannot be.
std::error_code NotRegularFile();

}  // namespace varkel
