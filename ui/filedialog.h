// The standard file dialog: an input line with history, a two-column list of
// the files that match the wildcard followed by "..", and the subdirectories,
// an information pane, and OK and Cancel.
//
// Typing a wildcard or a directory (or choosing a directory in the list) and
// confirming re-reads the list; confirming a file name, or double-clicking a
// file, ends the dialog with cmFileOpen and FileName() gives the full path
// (a name without extension takes the wildcard's). "Invalid drive or
// directory.", "Invalid file name." and "Too many files." are reported in
// message boxes and the dialog stays open. Names and wildcards go through
// platform/files.h (case-insensitive, DOS-style).
//
// Derived dialogs pass their own layout (every rectangle, and a factory for
// the information pane) and insert more controls after the base is built.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "ui/controls.h"
#include "ui/inputline.h"
#include "ui/lists.h"
#include "ui/window.h"

namespace varkel::ui {

enum : std::uint16_t {
  fdOKButton = 0x0001,
  fdOpenButton = 0x0002,
  fdNoLoadDir = 0x0100,
};

struct FileEntry {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
  bool directory = false;
  // Size and time filled in; otherwise the list looks them up in its folder
  // when the entry takes the focus.
  bool detailed = true;
};

class FileDialog;

class FileList : public ListViewer {
 public:
  FileList(const Rect& bounds, ScrollBar* hBar);
  std::string GetText(int item, int maxLen) const override;
  void FocusItem(int item) override;
  void SelectItem(int item) override;
  void SetState(std::uint16_t mask, bool enable) override;
  // `folder` (ending in "/") holds the entries still to be looked up.
  void SetEntries(std::vector<FileEntry> entries, std::string folder = {});
  const std::vector<FileEntry>& Entries() const { return entries_; }
  const FileEntry* Focused() const;

 private:
  std::vector<FileEntry> entries_;
  std::string folder_;
};

// Shows the directory and wildcard, and the focused entry; derived panes
// override Draw and use PathLine, EntryLine and Focused.
class FileInfoPane : public View {
 public:
  explicit FileInfoPane(const Rect& bounds);
  void Draw(Canvas& c) override;
  void HandleEvent(Event& e) override;
  std::span<const std::uint8_t> Palette() const override;
  // The focused entry, or null when the list is empty.
  const FileEntry* Focused() const { return has_ ? &focused_ : nullptr; }
  FileDialog* Dialog() const;
  // " /dir/*.VOC"
  std::string PathLine() const;
  // " NAME.VOC     12345     Jan  2, 2024  13:05" (directories say "Directory").
  std::string EntryLine() const;

 private:
  FileEntry focused_;
  bool has_ = false;
};

struct FileDialogLayout {
  Rect dialog{15, 1, 64, 20};
  Rect input{3, 3, 31, 4};
  Point inputLabel{2, 2};
  Rect history{31, 3, 34, 4};
  Rect scrollBar{3, 14, 34, 15};
  Rect list{3, 6, 34, 14};
  Rect listLabel{2, 5, 8, 6};
  Rect okButton{35, 3, 46, 5};
  Rect cancelButton{35, 6, 46, 8};
  Rect infoPane{1, 16, 48, 18};
  std::function<FileInfoPane*(const Rect&)> makeInfoPane;
};

class FileDialog : public Dialog {
 public:
  FileDialog(std::string_view wildcard, std::string title, std::string inputName, std::uint16_t options,
             int historyId, const FileDialogLayout& layout = FileDialogLayout{});

  void HandleEvent(Event& e) override;
  bool Valid(std::uint16_t command) override;

  // After the dialog ended: the full path of the chosen file.
  std::string FileName() const { return fileName_; }
  // With a trailing "/".
  const std::string& Directory() const { return directory_; }
  const std::string& Wildcard() const { return wildcard_; }
  void ReadDirectory();

  InputLine* fileNameLine = nullptr;
  FileList* fileList = nullptr;
  FileInfoPane* infoPane = nullptr;
  ScrollBar* listBar = nullptr;
  // The process follows the dialog into the directories the user opens, as
  // the programs that write their results "to the current directory" expect.
  bool changeCurrentDirectory = true;
  // More entries than this give "Too many files."; the files are cut.
  std::size_t maxEntries = 16380;

 private:
  void ChangeTo(const std::string& dir, const std::string& wildcard);
  void ShowFolder(std::vector<varkel::FolderEntry> found);
  std::string directory_;
  std::string wildcard_;
  std::string fileName_;
};

// Path helpers used by the dialog (exposed for tests).
// `input` taken relative to `dir` (which ends in "/"), "~" expanded, "." and
// ".." folded; no trailing "/" except for the root.
std::string ExpandPath(std::string_view dir, std::string_view input);
bool HasWildcards(std::string_view s);

}  // namespace varkel::ui
