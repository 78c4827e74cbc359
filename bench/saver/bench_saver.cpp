// The screen saver's cost per frame on the terminal: the particles, the
// rendering to cells and the bytes for the changed cells, at the sizes of
// common terminals. The counters give bytes and changed cells per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "saver/drowse.h"
#include "ui/graphics/cells.h"

namespace {

using namespace varkel;

struct Saver {
  explicit Saver(int width, int height, graphics::ColourDepth depth)
      : traits{depth, graphics::CellShape::HalfBlocks, false}, renderer(width, height, traits.shape) {
    saver.Start(memory, dac);
    colours = graphics::MapColours(dac.Colours(), depth);
    renderer.Render(memory, colours, shown);
    // The field of dots fills up over the first frames; measure it full.
    for (int i = 0; i < 500; ++i) Step();
  }
  int Step() {
    saver.Frame(memory);
    renderer.Render(memory, colours, next);
    out.clear();
    const int cells = graphics::EncodeChanges(&shown, next, traits, out);
    std::swap(shown, next);
    return cells;
  }

  graphics::VideoMemory memory;
  graphics::Dac dac;
  drowse::Drowse saver;
  graphics::TerminalTraits traits;
  graphics::CellRenderer renderer;
  graphics::ColourMap colours;
  graphics::CellGrid shown, next;
  std::string out;
};

void Frame(benchmark::State& state, graphics::ColourDepth depth) {
  Saver s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), depth);
  double bytes = 0, cells = 0;
  for (auto _ : state) {
    cells += s.Step();
    bytes += static_cast<double>(s.out.size());
    benchmark::DoNotOptimize(s.out.data());
  }
  state.counters["bytes/frame"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["cells/frame"] = benchmark::Counter(cells, benchmark::Counter::kAvgIterations);
  state.counters["bytes/cell"] = cells > 0 ? bytes / cells : 0;
}

void BM_FrameDirect(benchmark::State& state) { Frame(state, graphics::ColourDepth::Direct); }
void BM_Frame256(benchmark::State& state) { Frame(state, graphics::ColourDepth::Indexed256); }

// The reference: what a frame would cost if every cell were sent.
void BM_WholeScreenDirect(benchmark::State& state) {
  Saver s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
          graphics::ColourDepth::Direct);
  double bytes = 0;
  for (auto _ : state) {
    s.saver.Frame(s.memory);
    s.renderer.Render(s.memory, s.colours, s.next);
    s.out.clear();
    graphics::EncodeChanges(nullptr, s.next, s.traits, s.out);
    bytes += static_cast<double>(s.out.size());
  }
  state.counters["bytes/frame"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_FrameDirect)->Args({80, 25})->Args({200, 60})->Args({320, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame256)->Args({80, 25})->Args({200, 60})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeScreenDirect)->Args({200, 60})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
