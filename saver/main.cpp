// drowse: the screen saver that the main program starts after its idle
// time. Runs until the first key press or mouse action, which it consumes.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "saver/drowse.h"
#include "ui/graphics/graphicsmode.h"

int main(int argc, char** argv) {
  using namespace varkel;
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fprintf(help ? stdout : stderr,
                 "%sUsage: drowse\n"
                 "Shows the screen saver until a key is pressed or the mouse moves.\n",
                 help ? "" : "drowse: takes no arguments\n");
    return help ? 0 : 2;
  }
  std::setlocale(LC_ALL, "");

  std::string error;
  auto screen = graphics::GraphicsMode::Enter(error);
  if (!screen) {
    std::fprintf(stderr, "drowse: %s\n", error.c_str());
    return 1;
  }
  drowse::Drowse saver;
  saver.Start(screen->Memory(), screen->ColourTable());
  // The event loop: nothing happened, so a frame; anything else ends it.
  while (!screen->InputArrived()) {
    saver.Frame(screen->Memory());
    screen->Delay(drowse::kFrameDelayMs);
    screen->WaitRetrace();
  }
  const int signal = screen->EndSignal();
  screen.reset();  // the text mode as it was
  return signal != 0 ? 128 + signal : 0;
}
