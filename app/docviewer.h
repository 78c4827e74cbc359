// The manual in a window: a scrolling text view with a vertical scroll bar
// on the right frame, non-modal, closed with Alt-F3, Escape or its close icon.
#pragma once

#include <string>
#include <vector>

#include "app/document.h"
#include "ui/controls.h"
#include "ui/lists.h"
#include "ui/window.h"

namespace varkel::app {

class DocViewer : public ui::Scroller {
 public:
  // Reads the file; Valid() tells whether it could be opened.
  DocViewer(const ui::Rect& bounds, ui::ScrollBar* vscroll, std::string file_name);

  void Draw(ui::Canvas& canvas) override;
  void SetState(std::uint16_t mask, bool enable) override;
  bool Valid(std::uint16_t command) override;

  const std::vector<std::string>& Lines() const { return doc_.Lines; }
  ui::Point Limit() const { return limit; }
  ui::Point Delta() const { return delta; }
  const std::string& FileName() const { return fileName_; }
  const std::error_code& Error() const { return error_; }

 private:
  std::string fileName_;
  bool valid_ = true;
  std::error_code error_;
  Document doc_;
};

class DocWindow : public ui::Window {
 public:
  DocWindow(const ui::Rect& bounds, const std::string& title, const std::string& file_name);
  // Clears the application's reference to it.
  ~DocWindow() override;

  // Escape closes it, as Alt-F3 does.
  void HandleEvent(ui::Event& e) override;

  DocViewer* Viewer() const { return viewer_; }
  // Where the application keeps its reference to the open window.
  DocWindow** registry = nullptr;

 private:
  DocViewer* viewer_;
};

// The window's place on a screen of this size: (1,1)-(W-3,H-6).
ui::Rect DocWindowBounds(ui::Point screen);

}  // namespace varkel::app
