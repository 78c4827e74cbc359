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

std::string ParentOf(const std::string& path) {
  auto p = path.find_last_of('/');
  if (p == std::string::npos) return "/";
  return path.substr(0, p + 1);
}

std::string LastOf(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string Resolved(const std::string& path) {
  auto r = varkel::ResolvePath(path);
  return r ? *r : path;
}

std::int64_t MTimeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_mtime);
}

// A name for a new file: no control characters and none of the characters
// that DOS names never held and shells trip over. Existing files are taken
// as they are.
bool ValidNewName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '|' || c == '"') return false;
  return true;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

void Error(const char* text) { MessageBox(text, mfError | mfOKButton); }

}  // namespace

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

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

void FileList::SetEntries(std::vector<FileEntry> entries) {
  entries_ = std::move(entries);
  focused_ = 0;
  topItem_ = 0;
  SetRange(static_cast<int>(entries_.size()));
}

void FileList::FocusItem(int item) {
  ListViewer::FocusItem(item);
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

FileDialog* FileInfoPane::Dialog() const { return dynamic_cast<FileDialog*>(Owner()); }

std::string FileInfoPane::PathLine() const {
  auto* d = Dialog();
  return d ? " " + d->Directory() + d->Wildcard() : std::string(" ");
}

std::string FileInfoPane::EntryLine() const {
  if (!has_) return {};
  std::time_t t = static_cast<std::time_t>(focused_.mtime);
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
  if (!(options & fdNoLoadDir)) ReadDirectory();
  fileNameLine->SetData(wildcard);
}

void FileDialog::ReadDirectory() {
  std::vector<FileEntry> entries;
  std::error_code ec;
  for (auto& f : varkel::FindFiles(directory_ + wildcard_, ec))
    entries.push_back({f.name, f.size, f.mtime, false});
  std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return LessNoCase(a.name, b.name); });
  std::error_code dec;
  auto dirs = varkel::FindDirectories(directory_, dec);
  std::sort(dirs.begin(), dirs.end(), LessNoCase);
  if (directory_ != "/") entries.push_back({"..", 0, MTimeOf(directory_ + ".."), true});
  for (auto& d : dirs) entries.push_back({d, 0, MTimeOf(directory_ + d), true});
  bool tooMany = entries.size() > maxEntries;
  if (tooMany) entries.resize(maxEntries);
  fileList->SetEntries(std::move(entries));
  infoPane->DrawView();
  if (tooMany) MessageBox("Too many files.", mfWarning | mfOKButton);
}

void FileDialog::ChangeTo(const std::string& dir, const std::string& wildcard) {
  // A directory that cannot be read is not entered.
  std::error_code ec;
  varkel::FindDirectories(WithSlash(dir), ec);
  if (ec) {
    MessageBox("Cannot read " + WithSlash(dir) + ": " + varkel::ErrorText(ec), mfError | mfOKButton);
    fileNameLine->Select();
    return;
  }
  directory_ = WithSlash(dir);
  wildcard_ = wildcard;
  if (changeCurrentDirectory) {
    if (::chdir(directory_.c_str()) != 0) { /* the dialog keeps its own directory */ }
  }
  ReadDirectory();
  // While the list has the focus the line shows the list's first entry.
  if (!fileList->GetState(sfFocused)) fileNameLine->SetData(wildcard_);
}

void FileDialog::HandleEvent(Event& e) {
  Dialog::HandleEvent(e);
  if (e.what == evCommand && e.message.command == cmFileOpen && GetState(sfModal)) {
    EndModal(cmFileOpen);
    ClearEvent(e);
  } else if (e.what == evBroadcast && e.message.command == cmFileDoubleClicked) {
    PutEvent(Event::Command(cmFileOpen));
    ClearEvent(e);
  }
}

bool FileDialog::Valid(std::uint16_t command) {
  if (command == cmValid || command == cmCancel) return true;
  if (!Dialog::Valid(command)) return false;
  std::string input = fileNameLine->Data();
  while (!input.empty() && input.back() == ' ') input.pop_back();
  while (!input.empty() && input.front() == ' ') input.erase(0, 1);
  if (input.empty()) return false;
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
  if (!varkel::ResolvePath(path) && !ValidNewName(last)) {
    Error("Invalid file name.");
    fileNameLine->Select();
    return false;
  }
  if (last.find('.') == std::string::npos) {
    const auto dot = varkel::ExtensionDot(wildcard_);
    if (dot != std::string::npos && !HasWildcards(wildcard_.substr(dot))) last += wildcard_.substr(dot);
  }
  std::string name = Resolved(parent) ;
  name = WithSlash(name) + last;
  auto existing = varkel::ResolvePath(name);
  fileName_ = existing ? *existing : varkel::CreationPath(name);
  return true;
}

}  // namespace varkel::ui
