// Small string and file routines shared by the main program's commands.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace varkel::ui {
class Dialog;
}

namespace varkel::app {

// Name and extension of a path, the directory dropped.
std::string NameExt(std::string_view path);

// value right-aligned in at least width characters with exactly decimals
// digits after the point (none when 0), rounded half away from zero.
std::string RealStr(double value, int width, int decimals);

// True when a search for name (wildcards allowed) finds a regular,
// non-hidden file; names match without regard to case.
bool FileExists(std::string_view name);

// Letters a to z in upper case, everything else unchanged.
std::string UpperStr(std::string_view text);

// Number of characters of a UTF-8 text (code points, not bytes).
std::size_t TextLength(std::string_view text);

struct InfoWindowSize {
  int Width;
  int Height;
};

// Size of the "Information" window for a text whose lines are separated by
// carriage returns: 8 + widest line (the first line is not measured when
// there are several, the others count their closing return), 5 + returns.
InfoWindowSize MeasureInfoText(std::string_view text);

// The passive "Information" window for a text, built but not shown: centred,
// without a close icon, taking no events. The caller inserts it into the
// desktop and destroys it, which removes it from the screen.
std::unique_ptr<ui::Dialog> MakeInfoWindow(std::string_view text);

// Shows the information window for ms milliseconds, then removes it.
void ShowInfo(std::string_view text, int ms);

// An error box with one OK button, wide enough for long lines such as a
// file's full path; every line starts at the first line's margin.
void ErrorBox(std::string_view text);
// The text as the box shows it in a given width: each line at the first
// line's margin, and broken where it is too long, its parts at the margin too.
std::string ErrorBoxText(std::string_view text, int width);

}  // namespace varkel::app
