/*
 * Builds a dialog from a text and option bits, runs it modally on the desktop and returns the
 * resulting command. The centred form only computes a rectangle and passes it on.
 */
#include "ui/msgbox.h"

#include <memory>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace varkel::ui {

Dialog* MakeMessageBox(const Rect& r, std::string_view text, std::uint16_t options) {
  static const char* const kTitles[] = {"Warning", "Error", "Information", "Confirm"};
  // The low two bits give the kind: mfError | mfOKButton is 0x0401, and 0x0401 & 3 = 1 picks
  // "Error".
  auto d = std::make_unique<Dialog>(r, kTitles[options & 3]);
  int w = r.Width(), h = r.Height();
  d->Insert(new StaticText(Rect(3, 2, w - 2, h - 3), std::string(text)));
  struct B { std::uint16_t flag; const char* title; std::uint16_t cmd; };
  static const B kButtons[] = {{mfYesButton, "~Y~es", cmYes},
                               {mfNoButton, "~N~o", cmNo},
                               {mfOKButton, "O~K~", cmOK},
                               {mfCancelButton, "Cancel", cmCancel}};
  int n = 0;
  for (const auto& b : kButtons) if (options & b.flag) ++n;
  // Centres buttons 10 wide with gaps of 2: two of them in a box 40 wide start at (40 - 22) / 2 =
  // 9, then at 21.
  int x = (w - (n * 10 + (n - 1) * 2)) / 2;
  bool first = true;
  for (const auto& b : kButtons) {
    if (!(options & b.flag)) continue;
    d->Insert(new Button(Rect(x, h - 3, x + 10, h - 1), b.title, b.cmd, first ? bfDefault : bfNormal));
    first = false;
    x += 12;
  }
  return d.release();
}

int MessageBoxRect(const Rect& r, std::string_view text, std::uint16_t options) {
  auto* app = Application::Current();
  // With no application running nothing is shown, and the caller gets the same answer as for
  // Escape.
  if (!app) return cmCancel;
  std::unique_ptr<Dialog> d(MakeMessageBox(r, text, options));
  return app->GetDesktop()->ExecView(d.get());
}

int MessageBox(std::string_view text, std::uint16_t options) {
  auto* app = Application::Current();
  if (!app) return cmCancel;
  Rect r(0, 0, 40, 9);
  Point ds = app->GetDesktop()->Size();
  // On a desktop of 80 x 23 the box moves to (20, 7).
  r.Move((ds.x - r.Width()) / 2, (ds.y - r.Height()) / 2);
  return MessageBoxRect(r, text, options);
}

}  // namespace varkel::ui
