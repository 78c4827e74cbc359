// The one file dialog of the main program: the framework's file dialog,
// taller, with a third row of voice information in its pane and, with
// fdVolume, a volume control whose value the caller reads back.
//
//   VoiceFileDialog d("*.VOC", "VOC-File", "~N~ame", ui::fdOKButton | fdVolume, 100, 10);
//   if (desktop->ExecView(&d) != ui::cmCancel) use(d.FileName(), d.Volume());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/filedialog.h"

namespace varkel::app {

inline constexpr std::uint16_t fdVolume = 0x0200;
inline constexpr int kFileHistory = 100;
inline constexpr std::uint16_t kMaxVolume = 15;

// Row 2 of the pane for a file named `name` in `directory` (ending in "/"):
// the reader is chosen by the text of the name alone (".WAV", ".VOC",
// ".ZVD" or ".ZYX" anywhere in it, any letter case); empty for other names.
std::string VoiceInfoRow(const std::string& directory, const std::string& name);

// Rows: the directory and wildcard, the focused entry, its voice information.
class VoiceInfoPane : public ui::FileInfoPane {
 public:
  explicit VoiceInfoPane(const ui::Rect& bounds) : ui::FileInfoPane(bounds) {}
  void Draw(ui::Canvas& c) override;

 private:
  // Row 2 of the entry it was read for; read again when the focus moves.
  std::string key_;
  std::string row_;
};

class VoiceFileDialog : public ui::FileDialog {
 public:
  // An initial volume of 0 starts the control at 10. A wildcard longer than
  // 79 characters is cut.
  VoiceFileDialog(std::string_view wildcard, std::string title, std::string inputName,
                  std::uint16_t options, int historyId, std::uint16_t volume);

  void HandleEvent(ui::Event& e) override;

  // The control's value as the user left it (0 to 15, tenths).
  std::uint16_t Volume() const { return volume_; }
  ui::ScrollBar* VolumeBar() const { return volumeBar_; }

 private:
  ui::ScrollBar* volumeBar_ = nullptr;  // owned by the dialog; null without fdVolume
  std::uint16_t volume_ = 0;
};

}  // namespace varkel::app
