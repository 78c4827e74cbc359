/*
 * Shows a file dialog whose lower pane describes the focused file, with a volume bar on request.
 * The constructor gives the base class a layout that makes the pane. On a repaint the pane asks
 * its dialog for the focused entry, formats it and gets the sound data through VoiceInfoRow,
 * keeping that row until the entry changes. HandleEvent copies the bar's value into volume_, which
 * the caller can read once the dialog has ended.
 */
#include "app/files/voice_dialog.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/helpers.h"
#include "core/voc.h"
#include "core/wav.h"
#include "core/zvd_info.h"
#include "ui/controls.h"
#include "ui/text.h"

namespace varkel::app {
namespace {

constexpr std::size_t kWildcardMax = 79;
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// DOS names were upper case; here the kind shows in any case.
bool Contains(const std::string& name, std::string_view what) {
  // Only the name is raised, so `what` must come in upper case.
  return UpperStr(name).find(what) != std::string::npos;
}

std::string Format(const char* format, auto... args) {
  char buf[400];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

std::string EntryRow(const ui::FileEntry& e) {
  const std::time_t t = static_cast<std::time_t>(e.mtime);
  std::tm tm{};
  localtime_r(&t, &tm);
  // "Directory" stands in the size column, padded to 9 like the size, so the dates line up. A name
  // over 12 characters is not cut and shifts the rest.
  if (e.directory)
    return Format(" %-12s %-9s %3s %2d, %4d  %2d:%02d", e.name.c_str(), "Directory",
                  kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  return Format(" %-12s %-9llu %3s %2d, %4d  %2d:%02d", e.name.c_str(),
                static_cast<unsigned long long>(e.size), kMonths[tm.tm_mon], tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
}

}  // namespace

std::string VoiceInfoRow(const std::string& directory, const std::string& name) {
  const std::string path = directory + name;
  // The first match wins: "A.WAV.VOC" goes to the WAV reader.
  if (Contains(name, ".WAV")) {
    const WavInfo info = ReadWavInfo(path);
    return Format(" Typ:%-5s  %7u/sec   %ld sec   ", "RIFF", info.ByteRate, std::lround(info.Seconds));
  }
  if (Contains(name, ".VOC")) {
    const VocInfo info = ReadVocInfo(path);
    // Duration counts hundredths of a second: 1250 gives 12.5, shown as 13.
    return Format(" Typ:%-5s  %7ld/sec   %ld sec   ", "VOC", std::lround(info.SampleRate),
                  std::lround(info.Duration / 100.0));
  }
  if (Contains(name, ".ZVD") || Contains(name, ".ZYX")) {
    const ZvdInfo info = ReadZvdInfo(path);
    // Padded to 11, the width of "%7u/sec", to keep the seconds in one column.
    return Format(" Typ:%-5s  %-11s   %d sec   ", "ZyXEL", info.CompressionName.c_str(), info.Seconds);
  }
  return {};
}

void VoiceInfoPane::Draw(ui::Canvas& c) {
  const std::uint8_t a = GetColor(1);
  c.Fill(Extent(), U' ', a);
  c.Text(0, 0, PathLine(), a);
  // The list's own focus, so that a freshly read directory shows its first
  // entry before any move.
  const ui::FileDialog* dialog = Dialog();
  const ui::FileEntry* entry = dialog != nullptr ? dialog->fileList->Focused() : nullptr;
  if (entry == nullptr) return;
  if (Size().y > 1) c.Text(0, 1, EntryRow(*entry), a);
  if (Size().y <= 2 || entry->directory) return;
  // Read once per entry shown, not on every repaint of the screen.
  const std::string key = dialog->Directory() + entry->name + "\n" + std::to_string(entry->size) +
                          "\n" + std::to_string(entry->mtime);
  // Size and time are part of the key, so a file rewritten under the same name is read again.
  if (key != key_) {
    key_ = key;
    row_ = VoiceInfoRow(dialog->Directory(), entry->name);
  }
  c.Text(0, 2, row_, a);
}

// The layout comes from a lambda called in place, since the base class needs it before this body
// runs. Without fdVolume the body ends at once and Volume() stays 0.
VoiceFileDialog::VoiceFileDialog(std::string_view wildcard, std::string title,
                                 std::string inputName, std::uint16_t options, int historyId,
                                 std::uint16_t volume)
    : ui::FileDialog(ui::CutText(wildcard, kWildcardMax), std::move(title), std::move(inputName),
                     options, historyId, [] {
                       ui::FileDialogLayout l;
                       l.dialog = ui::Rect(15, 1, 64, 22);
                       l.infoPane = ui::Rect(1, 17, 48, 20);
                       l.makeInfoPane = [](const ui::Rect& r) { return new VoiceInfoPane(r); };
                       return l;
                     }()) {
  if (!(options & fdVolume)) return;
  // A request of 20 becomes 15. On the label's scale 10 is the 1 and 15 the 1½.
  volume_ = volume == 0 ? 10 : std::min(volume, kMaxVolume);
  volumeBar_ = new ui::ScrollBar(ui::Rect(13, 16, 31, 17));
  volumeBar_->SetParams(volume_, 0, kMaxVolume, 1, 1);
  volumeBar_->options |= ui::ofSelectable | ui::ofPostProcess;
  Insert(volumeBar_);
  Insert(new ui::Label(ui::Rect(2, 15, 36, 16), "~V~olume [*] 0....½....1....1½", volumeBar_));
  SetCurrent(fileNameLine);
}

// The base class must run first: the test below looks at what it left in the event.
void VoiceFileDialog::HandleEvent(ui::Event& e) {
  ui::FileDialog::HandleEvent(e);
  // Only what the control itself consumed counts, its post-processing keys
  // included.
  if (volumeBar_ != nullptr && e.what == ui::evNothing && e.message.info == volumeBar_)
    volume_ = static_cast<std::uint16_t>(volumeBar_->Value());
}

}  // namespace varkel::app
