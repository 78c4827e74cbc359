// The 256-colour graphics mode (mode 13h) on the terminal of standard input
// and output.
//
// Entering it saves the text mode: the terminal's settings, what it shows
// and where its cursor stands. The picture lives in VideoMemory and the
// colour table in the Dac; at every retrace the cells that changed since
// the last one go to the terminal. Leaving (the destructor) gives the text
// mode back as it was. Any key or mouse action is input; programs ask for
// it with InputArrived and it never reaches the program that runs next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/graphics/cells.h"
#include "ui/graphics/frameclock.h"
#include "ui/graphics/palette.h"
#include "ui/graphics/videomemory.h"

namespace varkel::graphics {

struct FrameStats {
  std::size_t bytes = 0;  // sent to the terminal
  int cells = 0;          // of them, changed cells
};

class GraphicsMode {
 public:
  // Switches to graphics; nullptr, with the reason in error, when standard
  // input and output are no terminal or one the terminal database lacks.
  static std::unique_ptr<GraphicsMode> Enter(std::string& error);
  ~GraphicsMode();
  GraphicsMode(const GraphicsMode&) = delete;
  GraphicsMode& operator=(const GraphicsMode&) = delete;

  VideoMemory& Memory() { return memory_; }
  Dac& ColourTable() { return dac_; }
  const TerminalTraits& Traits() const { return traits_; }
  FrameStats LastFrame() const { return stats_; }

  // Waits for the start of the next vertical retrace and shows the picture
  // as it stands then.
  void WaitRetrace();

  // Waits ms milliseconds, less when input arrives.
  void Delay(int ms);

  // True once a key or mouse action has arrived (also a request to end the
  // program by a signal). Does not wait.
  bool InputArrived();

  // The signal that asked the program to end, 0 when none did.
  int EndSignal() const;

 private:
  struct Terminal;  // the terminal's saved state and description
  GraphicsMode() = default;
  void WaitUntil(FrameClock::Clock::time_point deadline);
  void ReadInput(int timeout_ms);
  void ConsumeInput();
  void Resize();
  void Present(bool everything);
  void Send(const std::string& bytes);

  std::unique_ptr<Terminal> terminal_;
  VideoMemory memory_;
  Dac dac_;
  TerminalTraits traits_;
  FrameClock clock_;
  std::unique_ptr<CellRenderer> renderer_;
  ColourMap colours_;
  std::uint32_t mappedGeneration_ = 0;
  CellGrid shown_, next_;
  bool shownValid_ = false;
  std::string out_;
  FrameStats stats_;
  bool input_ = false;
  bool outputBroken_ = false;
};

}  // namespace varkel::graphics
