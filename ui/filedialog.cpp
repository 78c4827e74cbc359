/*
 * Runs a modal file chooser that keeps one directory and wildcard, lists what matches and turns
 * the typed text into a full path. Moving through the list broadcasts the focused entry; the
 * information pane copies it and the unfocused input line shows its name. Confirming goes through
 * Valid, which either moves to another directory and refuses to close, reports an error, or stores
 * the path and lets the dialog end. The directory is kept absolute and with a trailing slash,
 * because names and the wildcard are appended to it directly.
 */
#include "ui/filedialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/files.h"
#include "ui/application.h"
#include "ui/msgbox.h"
#include "ui/text.h"

namespace varkel::ui {

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string WithSlash(std::string d) {
  if (d.empty() || d.back() != '/') d += '/';
  return d;
}

// Keeps the slash, so "/a/b" gives "/a/" and "/a" gives "/"; a name can be appended to the result
// as it is.
std::string ParentOf(const std::string& path) {
  auto p = path.find_last_of('/');
  if (p == std::string::npos) return "/";
  return path.substr(0, p + 1);
}

std::string LastOf(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Falls back to the path as given when it resolves to nothing, so callers get a usable string
// either way.
std::string Resolved(const std::string& path) {
  auto r = varkel::ResolvePath(path);
  return r ? *r : path;
}

// A name for a new file: no control characters and none of the characters
// that DOS names never held and shells trip over. Existing files are taken
// as they are.
bool ValidNewName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  // The bytes must be unsigned: with a signed char, those from 0x80 up would be negative, fall
  // below 0x20 and rule out every UTF-8 name with accents.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '|' || c == '"') return false;
  return true;
}

// The list's order: letters compared as tolower gives them, then the
// shorter name first, then the bytes. Each name is folded once, not at every
// comparison of the sort.
void SortNoCase(std::vector<FileEntry>& entries) {
  unsigned char lower[256];
  for (int c = 0; c < 256; ++c) lower[c] = static_cast<unsigned char>(std::tolower(c));
  std::vector<std::pair<std::string, std::size_t>> keys(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keys[i].first = entries[i].name;
    for (char& c : keys[i].first) c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
    keys[i].second = i;
  }
  // Sorts the keys and leaves the entries alone, since the comparison still reads their names
  // through the index. "File" and "file" fold to the same key, so the original bytes decide and
  // "File" comes first. The entries may be moved only once the sort is over.
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (int c = a.first.compare(b.first)) return c < 0;
    return entries[a.second].name < entries[b.second].name;
  });
  std::vector<FileEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& k : keys) sorted.push_back(std::move(entries[k.second]));
  entries = std::move(sorted);
}

void Error(const char* text) { MessageBox(text, mfError | mfOKButton); }

}  // namespace

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Works on the text alone and never asks the file system, so ".." drops the component before it
// even where that is a symbolic link. With dir "/a/b/" and input "../c//./d" the joined text is
// "/a/b/../c//./d" and the result "/a/c/d". Only "~" alone or before a slash is expanded; "~x" is
// an ordinary relative name.
std::string ExpandPath(std::string_view dir, std::string_view input) {
  std::string s(input);
  if (s == "~" || s.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    s = std::string(home ? home : "") + s.substr(1);
  }
  if (s.empty() || s[0] != '/') s = WithSlash(std::string(dir)) + s;
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= s.size()) {
    std::size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing left to drop, so extra ".." components are ignored.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// ---------------------------------------------------------------- FileList

FileList::FileList(const Rect& bounds, ScrollBar* h) : ListViewer(bounds, 2, h, nullptr) {}

std::string FileList::GetText(int item, int) const {
  if (item < 0 || item >= static_cast<int>(entries_.size())) return {};
  const auto& e = entries_[item];
  return e.directory ? e.name + "/" : e.name;
}

const FileEntry* FileList::Focused() const {
  return focused_ >= 0 && focused_ < static_cast<int>(entries_.size()) ? &entries_[focused_] : nullptr;
}

// Replacing the entries invalidates pointers handed out by Focused and by the focus broadcasts; a
// receiver that needs an entry for longer must copy it.
void FileList::SetEntries(std::vector<FileEntry> entries, std::string folder) {
  entries_ = std::move(entries);
  folder_ = std::move(folder);
  focused_ = 0;
  topItem_ = 0;
  SetRange(static_cast<int>(entries_.size()));
}

void FileList::FocusItem(int item) {
  ListViewer::FocusItem(item);
  // A big folder is listed by name and type alone; the pane's size and time
  // are looked up for the one entry it shows.
  if (focused_ >= 0 && focused_ < static_cast<int>(entries_.size()) && !entries_[focused_].detailed) {
    FileEntry& e = entries_[focused_];
    struct stat st;
    if (::stat((folder_ + e.name).c_str(), &st) == 0) {
      if (!e.directory) e.size = static_cast<std::uint64_t>(st.st_size);
      e.mtime = static_cast<std::int64_t>(st.st_mtime);
    }
    // Set even when stat fails, so an entry that cannot be looked up is tried once and then keeps
    // its zero time.
    e.detailed = true;
  }
  // The base class has moved focused_ by now and the lookup is done, so receivers get the new
  // entry with its details. On an empty list the pointer is null, which tells the pane to clear
  // its line.
  Message(Owner(), evBroadcast, cmFileFocused, const_cast<FileEntry*>(Focused()));
}

void FileList::SetState(std::uint16_t mask, bool enable) {
  ListViewer::SetState(mask, enable);
  // Coming into the list shows its focused entry in the input line.
  if ((mask & sfFocused) && enable && Focused())
    Message(Owner(), evBroadcast, cmFileFocused, const_cast<FileEntry*>(Focused()));
}

void FileList::SelectItem(int) { Message(Owner(), evBroadcast, cmFileDoubleClicked, this); }

// ---------------------------------------------------------------- FileInfoPane

FileInfoPane::FileInfoPane(const Rect& bounds) : View(bounds) { eventMask = evBroadcast; }

std::span<const std::uint8_t> FileInfoPane::Palette() const {
  static constexpr std::uint8_t p[] = {30};
  return p;
}

// Null when the owner is not a FileDialog; PathLine then shows a single blank.
FileDialog* FileInfoPane::Dialog() const { return dynamic_cast<FileDialog*>(Owner()); }

std::string FileInfoPane::PathLine() const {
  auto* d = Dialog();
  return d ? " " + d->Directory() + d->Wildcard() : std::string(" ");
}

std::string FileInfoPane::EntryLine() const {
  if (!has_) return {};
  std::time_t t = static_cast<std::time_t>(focused_.mtime);
  // Zeroed first, so tm_mon is a valid index into kMonths even if the conversion fails.
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[320];
  if (focused_.directory)
    std::snprintf(buf, sizeof buf, " %-12s %-9s %3s %2d, %4d  %2d:%02d", focused_.name.c_str(), "Directory",
                  kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  else
    std::snprintf(buf, sizeof buf, " %-12s %-9llu %3s %2d, %4d  %2d:%02d", focused_.name.c_str(),
                  static_cast<unsigned long long>(focused_.size), kMonths[tm.tm_mon], tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  return buf;
}

void FileInfoPane::Draw(Canvas& c) {
  std::uint8_t a = GetColor(1);
  c.Fill(Extent(), U' ', a);
  c.Text(0, 0, PathLine(), a);
  if (Size().y > 1) c.Text(0, 1, EntryLine(), a);
}

void FileInfoPane::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evBroadcast && e.message.command == cmFileFocused) {
    if (auto* f = static_cast<FileEntry*>(e.message.info)) {
      // A copy, because the pointer leads into the list's vector, which the next directory
      // replaces.
      focused_ = *f;
      has_ = true;
    } else {
      has_ = false;
    }
    DrawView();
  }
}

// ---------------------------------------------------------------- FileDialog

namespace {
// The input line follows the list while the list has the focus.
class FileInputLine : public InputLine {
 public:
  FileInputLine(const Rect& r, int max, FileDialog* d) : InputLine(r, max), dialog_(d) {
    eventMask |= evBroadcast;
  }
  void HandleEvent(Event& e) override {
    InputLine::HandleEvent(e);
    if (e.what == evBroadcast && e.message.command == cmFileFocused && !GetState(sfFocused)) {
      if (auto* f = static_cast<FileEntry*>(e.message.info))
        SetData(f->directory ? f->name + "/" + dialog_->Wildcard() : f->name);
    }
  }

 private:
  FileDialog* dialog_;
};
}  // namespace

FileDialog::FileDialog(std::string_view wildcard, std::string title, std::string inputName,
                       std::uint16_t options, int historyId, const FileDialogLayout& l)
    : Dialog(l.dialog, std::move(title)) {
  this->options |= ofCentered;
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  std::string full = ExpandPath(WithSlash(cwd), wildcard.empty() ? std::string_view("*") : wildcard);
  directory_ = WithSlash(ParentOf(full));
  wildcard_ = LastOf(full);

  // Comes before its label and history, which are built with a pointer to it; likewise the scroll
  // bar comes before the list.
  fileNameLine = new FileInputLine(l.input, 79, this);
  fileNameLine->SetData(wildcard);
  Insert(fileNameLine);
  Insert(new Label(Rect(l.inputLabel, l.inputLabel + Point{TildeWidth(inputName) + 1, 1}), inputName, fileNameLine));
  Insert(new History(l.history, fileNameLine, historyId));
  listBar = new ScrollBar(l.scrollBar);
  Insert(listBar);
  fileList = new FileList(l.list, listBar);
  Insert(fileList);
  Insert(new Label(l.listLabel, "~F~iles", fileList));
  if (options & fdOpenButton) Insert(new Button(l.okButton, "~O~pen", cmFileOpen, bfDefault));
  else Insert(new Button(l.okButton, "O~K~", cmFileOpen, bfDefault));
  Insert(new Button(l.cancelButton, "Cancel", cmCancel, bfNormal));
  infoPane = l.makeInfoPane ? l.makeInfoPane(l.infoPane) : new FileInfoPane(l.infoPane);
  Insert(infoPane);
  SetCurrent(fileNameLine);
  // With fdNoLoadDir the list stays empty until ReadDirectory is called or the user changes
  // directory.
  if (!(options & fdNoLoadDir)) ReadDirectory();
  // Set again after loading, so the line opens with the caller's own text whatever the list
  // broadcast meanwhile.
  fileNameLine->SetData(wildcard);
}

void FileDialog::ReadDirectory() {
  std::error_code ec;
  ShowFolder(varkel::ReadFolder(directory_, wildcard_, ec, varkel::FolderDetails::kWhereNeeded));
}

// Orders the list as files, then "..", then subfolders, each group sorted by itself. directory_
// must already name the folder shown: it decides whether ".." appears, and the list uses it to
// look up details.
void FileDialog::ShowFolder(std::vector<varkel::FolderEntry> found) {
  std::vector<FileEntry> files, dirs;
  for (auto& f : found)
    (f.directory ? dirs : files).push_back({std::move(f.name), f.size, f.mtime, f.directory, f.detailed});
  SortNoCase(files);
  SortNoCase(dirs);
  const bool parent = directory_ != "/";
  // Past the limit the files are cut, not the way out: ".." and the
  // subfolders stay as long as they fit.
  const bool tooMany = files.size() + dirs.size() + (parent ? 1 : 0) > maxEntries;
  if (tooMany) {
    // One place is kept for "..". With maxEntries 10, 4 subfolders and 8 files below the root,
    // room is 9, all 4 subfolders stay and 5 files remain: 5 + 1 + 4 = 10. Cutting the subfolders
    // to room first also keeps the unsigned subtraction for the files from wrapping.
    const std::size_t room = maxEntries > (parent ? 1u : 0u) ? maxEntries - (parent ? 1 : 0) : 0;
    if (dirs.size() > room) dirs.resize(room);
    files.resize(std::min(files.size(), room - dirs.size()));
  }
  std::vector<FileEntry> entries = std::move(files);
  entries.reserve(entries.size() + dirs.size() + 1);
  if (parent && maxEntries > 0) entries.push_back({"..", 0, 0, true, false});
  for (auto& d : dirs) entries.push_back(std::move(d));
  fileList->SetEntries(std::move(entries), directory_);
  infoPane->DrawView();
  if (tooMany) MessageBox("Too many files.", mfWarning | mfOKButton);
}

void FileDialog::ChangeTo(const std::string& dir, const std::string& wildcard) {
  // A directory that cannot be read is not entered.
  std::error_code ec;
  // Read before any member changes, so after a failure the old directory, wildcard and list still
  // belong together.
  std::vector<varkel::FolderEntry> found = varkel::ReadFolder(WithSlash(dir), wildcard, ec, varkel::FolderDetails::kWhereNeeded);
  if (ec) {
    MessageBox("Cannot read " + WithSlash(dir) + ": " + varkel::ErrorText(ec), mfError | mfOKButton);
    fileNameLine->Select();
    return;
  }
  directory_ = WithSlash(dir);
  // The argument may be wildcard_ itself, as when Valid opens a directory, so the member must not
  // be cleared or altered before this point.
  wildcard_ = wildcard;
  if (changeCurrentDirectory) {
    if (::chdir(directory_.c_str()) != 0) { /* the dialog keeps its own directory */ }
  }
  ShowFolder(std::move(found));
  // While the list has the focus the line shows the list's first entry.
  if (!fileList->GetState(sfFocused)) fileNameLine->SetData(wildcard_);
}

void FileDialog::HandleEvent(Event& e) {
  Dialog::HandleEvent(e);
  if (e.what == evCommand && e.message.command == cmFileOpen && GetState(sfModal)) {
    EndModal(cmFileOpen);
    ClearEvent(e);
  } else if (e.what == evBroadcast && e.message.command == cmFileDoubleClicked) {
    // A double click is turned into the same command the OK button sends, so both take the branch
    // above and end the dialog alike.
    PutEvent(Event::Command(cmFileOpen));
    ClearEvent(e);
  }
}

// Decides what the typed text means, in this order: wildcard, directory, file name. The first two
// re-read the list and return false, since the dialog has to stay open; only a file name sets
// fileName_ and returns true.
bool FileDialog::Valid(std::uint16_t command) {
  if (command == cmValid || command == cmCancel) return true;
  if (!Dialog::Valid(command)) return false;
  std::string input = fileNameLine->Data();
  while (!input.empty() && input.back() == ' ') input.pop_back();
  while (!input.empty() && input.front() == ' ') input.erase(0, 1);
  if (input.empty()) return false;
  // Noted now because ExpandPath drops the slash. "new/" asks for a directory, and if none exists
  // it must not pass as a file called "new".
  bool trailingSlash = input.back() == '/';
  std::string path = ExpandPath(directory_, input);
  std::string last = LastOf(path);
  if (HasWildcards(last)) {
    std::string dir = Resolved(ParentOf(path));
    if (!varkel::IsDirectory(dir)) {
      Error("Invalid drive or directory.");
      fileNameLine->Select();
      return false;
    }
    ChangeTo(dir, last);
    return false;
  }
  if (varkel::IsDirectory(path)) {
    ChangeTo(Resolved(path), wildcard_);
    return false;
  }
  std::string parent = ParentOf(path);
  if (trailingSlash || !varkel::IsDirectory(parent)) {
    Error("Invalid drive or directory.");
    fileNameLine->Select();
    return false;
  }
  // The character rules apply only to names that match nothing on disk, so an existing file with
  // an odd name can still be chosen.
  if (!varkel::ResolvePath(path) && !ValidNewName(last)) {
    Error("Invalid file name.");
    fileNameLine->Select();
    return false;
  }
  if (last.find('.') == std::string::npos) {
    // With wildcard "*.VOC", "SONG" becomes "SONG.VOC". An extension that itself holds wildcards,
    // as in "*.*", has nothing definite to add, and the name stays as typed.
    const auto dot = varkel::ExtensionDot(wildcard_);
    if (dot != std::string::npos && !HasWildcards(wildcard_.substr(dot))) last += wildcard_.substr(dot);
  }
  std::string name = Resolved(parent) ;
  name = WithSlash(name) + last;
  // Looked up afresh, since the added extension may have turned the name into that of an existing
  // file; its resolved path is then preferred to the typed spelling.
  auto existing = varkel::ResolvePath(name);
  fileName_ = existing ? *existing : varkel::CreationPath(name);
  return true;
}

}  // namespace varkel::ui
