// The draw path at 200 x 60 with the buffer back end: what a key press costs
// from the event to the flushed screen. The target is well under 5 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/inputline.h"
#include "ui/lists.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace {

// Fixture built before each timed loop starts. The backend pointer refers to an object that app
// holds, so it must not be used once app is gone; dialog and line are kept so that the benchmarks
// can reach them directly.
struct Screen {
  Screen() {
    auto b = std::make_unique<varkel::ui::BufferBackend>(varkel::ui::Point{200, 60});
    // Taken before the move below leaves b empty; the benchmarks need it to queue keys and to read
    // cells.
    backend = b.get();
    app = std::make_unique<varkel::ui::Application>(std::move(b));
    using varkel::ui::MenuItem;
    app->SetMenuBar(std::make_unique<varkel::ui::MenuBar>(app->MenuBarBounds(), varkel::ui::Menu{
        MenuItem::Sub("  ~F~ile  ", varkel::ui::Menu{MenuItem::Item("~S~etup", 100, varkel::ui::kbF9, 0, "F9")}),
        MenuItem::Sub("  ~C~onvert  ", varkel::ui::Menu{MenuItem::Item("~Z~VD ► VOC", 106, varkel::ui::kbF1, 0, "F1")})}));
    // Two windows full of text behind a dialog, like a document and a job.
    for (int i = 0; i < 2; ++i) {
      // The second window has corners (31, 6) and (160, 50), so it lies within the first, (1, 1)
      // to (190, 55), and the dialog's rectangle lies within both.
      auto* w = new varkel::ui::Window(varkel::ui::Rect(1 + i * 30, 1 + i * 5, 190 - i * 30, 55 - i * 5), "Varkel.DOC", i + 1);
      w->Insert(new varkel::ui::StaticText(w->Interior(), std::string(4000, 'x')));
      app->GetDesktop()->Insert(w);
    }
    dialog = new varkel::ui::Dialog(varkel::ui::Rect(60, 15, 130, 40), "Varkel Setup");
    line = new varkel::ui::InputLine(varkel::ui::Rect(3, 3, 40, 4), 79);
    dialog->Insert(line);
    dialog->Insert(new varkel::ui::RadioButtons(varkel::ui::Rect(3, 6, 30, 9), {"2-Bit", "3-Bit", "CELP ", "a", "b", "c"}));
    auto* bar = new varkel::ui::ScrollBar(varkel::ui::Rect(3, 11, 40, 12));
    bar->SetParams(10, 0, 50, 1, 1);
    dialog->Insert(bar);
    dialog->Insert(new varkel::ui::Button(varkel::ui::Rect(45, 3, 60, 7), "~O~K", varkel::ui::cmOK, varkel::ui::bfDefault));
    dialog->Insert(new varkel::ui::Button(varkel::ui::Rect(45, 8, 60, 12), "~C~ancel", varkel::ui::cmCancel, varkel::ui::bfNormal));
    app->GetDesktop()->Insert(dialog);
    // Draws everything once here, so the first timed iteration does not pay for the initial
    // screen.
    app->Repaint();
  }
  varkel::ui::BufferBackend* backend;
  std::unique_ptr<varkel::ui::Application> app;
  varkel::ui::Dialog* dialog;
  varkel::ui::InputLine* line;
};

void BM_FullRepaint(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    s.app->Repaint();
    benchmark::DoNotOptimize(s.backend->screen.At(100, 30));
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

void BM_KeyPressInInputLine(benchmark::State& state) {
  Screen s;
  char32_t c = 'a';
  for (auto _ : state) {
    s.backend->PushKey(varkel::ui::PlainKeyCode(c), c);
    varkel::ui::Event e;
    s.app->GetEvent(e);
    // The event goes straight to the dialog, so the timing leaves out the application's own
    // dispatch.
    s.dialog->HandleEvent(e);
    // Emptying the text above 70 characters keeps it under the 79 given to the constructor, so
    // keys go on changing the line however long the run is.
    if (s.line->Data().size() > 70) s.line->SetData("");
    c = c == 'z' ? 'a' : c + 1;
  }
}
BENCHMARK(BM_KeyPressInInputLine)->Unit(benchmark::kMicrosecond);

void BM_TabBetweenControls(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    s.backend->PushKey(varkel::ui::kbTab);
    varkel::ui::Event e;
    s.app->GetEvent(e);
    s.dialog->HandleEvent(e);
  }
}
BENCHMARK(BM_TabBetweenControls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
