// Writing a result or a setting: the one way every program here writes a file.
//
//   OutputFile out = OutputFile::Create("SPEECH.ZVD", ec, &source);
//   out.file().Write(...);
//   out.Commit(ec);   // or destroy it: nothing of it stays
//
// The bytes go to a hidden working file beside the target, and Commit puts
// them under the target's name only after they reached the disk; so a failed,
// aborted or interrupted write leaves an earlier target as it was and no
// working file. A program that writes many results into one folder asks for
// an unnamed working file (WorkingFile::kUnnamed): where the file system has
// them, nothing is created in the folder until Commit links the whole,
// synced file under the target's name, and nothing is left to remove. A target that is a symbolic link is replaced where the link
// points, and the link stays. A device or a FIFO is written in place, and so
// is standard output.
//
// An existing target that the user may not write is refused (EACCES) and
// kept; a replaced target's permission bits go over to the new file.
//
// Signals. The first Create or StandardOutput ignores SIGXFSZ, so that a
// file-size limit is a write error ("File too large") like a full disk, and
// installs a handler for each of SIGINT, SIGTERM and SIGHUP that is at its
// default action then: it removes every working file and ends the program by
// the signal. A signal that the program ignores or handles itself is left
// alone; such a program calls RemoveWorkingFiles() from its own handler.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace varkel {

// How a target's name is found on the disk.
enum class TargetNames {
  kDos,      // CreationPath: an existing case-insensitive match keeps its spelling
  kLiteral,  // the name as given, as a Linux tool takes it
};

// Where the bytes wait for Commit.
enum class WorkingFile {
  kNamed,    // a hidden file beside the target, that others may open by Path()
  kUnnamed,  // a file without a name in the target's folder (named where the file system has none)
  // As kUnnamed, for a target the caller has just found absent: it is not
  // looked up again, and Commit fails with EEXIST, replacing nothing, should
  // a file of that name have come meanwhile.
  kUnnamedNew,
};

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // `source`: the open source of the conversion, if any; a target that is
  // this very file is refused with SameFileError(), since writing it would
  // destroy the source.
  static OutputFile Create(std::string_view target, std::error_code& ec, const File* source = nullptr,
                           TargetNames names = TargetNames::kDos, WorkingFile working = WorkingFile::kNamed);
  // Standard output, written in place and never removed.
  static OutputFile StandardOutput();

  File& Handle() { return file_; }
  bool IsOpen() const { return file_.IsOpen(); }
  // Where the bytes go now: the working file, or the target written in place;
  // empty for an unnamed working file.
  const std::string& Path() const { return file_.Path(); }
  // Where they end up.
  const std::string& TargetPath() const { return target_; }
  // True for a device, a FIFO or standard output.
  bool InPlace() const { return !working_; }
  // The permission bits of the result instead of the replaced target's (a
  // moved file keeps its own); a new file otherwise gets 0666 less the umask.
  void SetMode(mode_t mode) {
    mode_ = mode;
    modeGiven_ = true;
  }

  // Flushes the data to the disk, gives the file its permission bits and
  // renames it over the target. On any error the working file is removed,
  // the target is left as it was, and ec says why.
  bool Commit(std::error_code& ec);
  // Commit under `name` instead of the target, only where no file of that
  // name is (nothing is replaced): EEXIST then, and the working file stays
  // for another name. The file gets the permission bits of a new file, or
  // those SetMode gave.
  bool CommitNew(std::string_view name, std::error_code& ec);
  // Cuts the data at `size` bytes, as it was before a failed write.
  bool Truncate(std::uint64_t size, std::error_code& ec);
  // Closes and removes the working file now; a target written in place is
  // only closed.
  void Discard();

 private:
  // An unnamed working file in the target's folder; false where there is none.
  bool OpenUnnamed();

  File file_;
  std::string target_;
  std::optional<mode_t> mode_;
  bool modeGiven_ = false;  // by SetMode, not taken from the target
  bool working_ = false;
  bool unnamed_ = false;
  bool replaces_ = false;  // the target existed when the working file was made
  bool onlyNew_ = false;   // Commit must not replace a file that has come
  int slot_ = -1;  // in the table of working files that a signal removes
};

// True when writing `target` (found by `names`) would write the open file.
bool IsSameFile(const File& open, std::string_view target, TargetNames names = TargetNames::kDos);

// What Create gives for a target that is its own source.
std::error_code SameFileError();

// Installs the handlers described above now rather than at the first
// working file: before a handler of the program's own that hands the signal
// on to the one it found (the terminal's restore does).
void RemoveWorkingFilesOnSignals();

// For a program that converts a few files at a time but lets their results
// wait for the disk side by side: `call` runs once on this thread when its
// next Commit begins to wait for the data to reach the disk (an empty one:
// nothing runs).
void BeforeSyncWait(std::function<void()> call);

// Removes every working file of the program at once. Async-signal-safe, for
// a program's own handler of an ending signal; once it has run, the program
// is taken to be ending: no new working file is created (Create fails with
// EINTR) and none is renamed into place.
void RemoveWorkingFiles() noexcept;

}  // namespace varkel
