// Colours. Attributes are PC text attributes: foreground in the low nibble,
// background in the high nibble (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms).
//
// The application's palette (indices 1-based):
//    1        desktop pattern
//    2- 7     menu bar, menu boxes and status line: normal, disabled, hot
//             letter, selected, selected disabled, selected hot letter
//    8-15     blue window, 16-23 cyan window, 24-31 grey window; each:
//             frame passive, frame active, frame icons, scroll-bar page,
//             scroll-bar arrows, scroller normal, scroller selected, spare
//   32-63     dialog; the dialog palette below maps its 32 entries here.
//
// Dialog palette entries (what controls in a dialog ask their owner for):
//    1 frame passive   2 frame active    3 frame icons
//    4 scroll-bar page 5 scroll-bar arrows
//    6 static text     7 label           8 label when its control is focused
//    9 label hot letter
//   10 button normal  11 button default 12 button focused 13 button disabled
//   14 button hot letter 15 button shadow
//   16 cluster normal 17 cluster focused 18 cluster hot letter
//   19 input line     20 input line focused 21 input arrows
//   22 history arrow  23 history sides
//   24 history list scroll-bar page 25 its arrows
//   26 list normal    27 list focused 28 list selected 29 list divider
//   30 information pane 31 cluster disabled 32 spare
// So index 6 of a dialog (static text) is black on light grey.
#pragma once

#include <array>
#include <cstdint>

namespace varkel::ui {

inline constexpr std::array<std::uint8_t, 63> kAppColors = {
    0x71,                                            // 1 desktop
    0x70, 0x78, 0x74, 0x20, 0x28, 0x24,              // 2-7 menus, status line
    0x17, 0x1B, 0x1A, 0x31, 0x31, 0x1E, 0x71, 0x00,  // 8-15 blue window
    0x37, 0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x21, 0x00,  // 16-23 cyan window
    0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x7F, 0x00,  // 24-31 grey window
    // 32-63 dialog
    0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x70, 0x7F,
    0x7E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x70, 0x30,
    0x3F, 0x3E, 0x1F, 0x2F, 0x1A, 0x20, 0x72, 0x31,
    0x31, 0x30, 0x2F, 0x3E, 0x31, 0x30, 0x38, 0x00,
};

inline constexpr std::uint8_t kErrorAttr = 0xCF;

enum class WindowPalette { Blue, Cyan, Gray };

inline constexpr std::array<std::uint8_t, 8> kBlueWindow = {8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr std::array<std::uint8_t, 8> kCyanWindow = {16, 17, 18, 19, 20, 21, 22, 23};
inline constexpr std::array<std::uint8_t, 8> kGrayWindow = {24, 25, 26, 27, 28, 29, 30, 31};
inline constexpr std::array<std::uint8_t, 32> kDialogPalette = {
    32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace varkel::ui
