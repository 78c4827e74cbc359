// drowse: the screen saver that the main program starts after its idle
// time. Runs until the first key press or mouse action, which it consumes.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cli.h"
#include "saver/drowse.h"
#include "ui/graphics/graphicsmode.h"

namespace {
constexpr const char* kHelp =
    "Usage: drowse\n"
    "\n"
    "Shows the screen saver until a key is pressed or the mouse moves. The main\n"
    "program starts it after its idle time.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";
}  // namespace

int main(int argc, char** argv) {
  using namespace varkel;
  if (auto code = cli::AnswerStandardOptions(argc, argv, "drowse", kHelp)) return *code;
  if (argc > 1) return cli::UsageError("drowse", std::string("takes no arguments, not ") + argv[1]);
  std::setlocale(LC_ALL, "");

  std::string error;
  auto screen = graphics::GraphicsMode::Enter(error);
  if (!screen) {
    std::fprintf(stderr, "drowse: %s\n", error.c_str());
    return cli::kExitWrite;  // the terminal could not be taken over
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
