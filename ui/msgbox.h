// Message boxes: a dialog titled by its kind with a static text (carriage
// returns break lines, character 3 centres one) and a row of buttons; the
// first button is the default. Returns the command of the button pressed
// (cmCancel for Escape).
//
//   varkel::ui::MessageBox("  Conversion aborted  \r   by User! \r", varkel::ui::mfError | varkel::ui::mfOKButton);
//   if (varkel::ui::MessageBoxRect(varkel::ui::Rect(20, 7, 50, 16), text,
//                          varkel::ui::mfConfirmation | varkel::ui::mfYesButton | varkel::ui::mfNoButton) == varkel::ui::cmYes) ...
#pragma once

#include <string_view>

#include "ui/geometry.h"

namespace varkel::ui {

class Dialog;

enum : std::uint16_t {
  mfWarning = 0x0000,
  mfError = 0x0001,
  mfInformation = 0x0002,
  mfConfirmation = 0x0003,
  mfYesButton = 0x0100,
  mfNoButton = 0x0200,
  mfOKButton = 0x0400,
  mfCancelButton = 0x0800,
  mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton,
  mfOKCancel = mfOKButton | mfCancelButton,
};

// Centred on the desktop, 40 x 9.
int MessageBox(std::string_view text, std::uint16_t options);
// In the given rectangle (desktop coordinates).
int MessageBoxRect(const Rect& r, std::string_view text, std::uint16_t options);
// The box without running it (for tests of its layout); the caller owns it.
Dialog* MakeMessageBox(const Rect& r, std::string_view text, std::uint16_t options);

}  // namespace varkel::ui
