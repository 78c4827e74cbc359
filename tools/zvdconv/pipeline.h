// A conversion of today's audio as stages on threads of their own: the
// decoder, the mixing and rate conversion, the coder. Each stage hands its
// results on in bundles of runs through a queue of a few bundles, so that a
// fast stage waits for a slow one instead of filling memory, and each run
// reaches the next stage whole and in order: every stage makes the same
// calls on the same data as one thread making them all would, and the
// output is the same to the byte.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace varkel::zvdconv {

// Runs of samples one after another, each kept apart.
template <class Sample>
struct Runs {
  std::vector<Sample> data;
  std::vector<std::size_t> ends;

  void Add(std::span<const Sample> run) {
    data.insert(data.end(), run.begin(), run.end());
    ends.push_back(data.size());
  }
  std::size_t Count() const { return ends.size(); }
  std::span<const Sample> operator[](std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends[i - 1];
    return {data.data() + from, ends[i] - from};
  }
  void Clear() {
    data.clear();
    ends.clear();
  }
};

// Bundles from one stage to the next, at most `depth` waiting.
template <class Bundle>
class Handoff {
 public:
  explicit Handoff(std::size_t depth = 4) : depth_(depth) {}

  // Waits for room; false once the taker has quit (the bundle is dropped).
  bool Put(Bundle&& bundle) {
    std::unique_lock lock(mu_);
    room_.wait(lock, [&] { return quit_ || queue_.size() < depth_; });
    if (quit_) return false;
    queue_.push_back(std::move(bundle));
    ready_.notify_one();
    return true;
  }
  // The giver is done: Take returns what is left, then nothing.
  void End() {
    std::lock_guard lock(mu_);
    ended_ = true;
    ready_.notify_all();
  }
  // Waits for the next bundle; nullopt at the end, or once the taker quit.
  std::optional<Bundle> Take() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return quit_ || ended_ || !queue_.empty(); });
    if (quit_ || queue_.empty()) return std::nullopt;
    Bundle b = std::move(queue_.front());
    queue_.erase(queue_.begin());
    room_.notify_one();
    return b;
  }
  // An empty bundle for the giver, one the taker gave back where there is
  // one: its memory is used again.
  Bundle Fresh() {
    std::lock_guard lock(mu_);
    if (spares_.empty()) return {};
    Bundle b = std::move(spares_.back());
    spares_.pop_back();
    b.Clear();
    return b;
  }
  void GiveBack(Bundle&& bundle) {
    std::lock_guard lock(mu_);
    if (spares_.size() < depth_ + 2) spares_.push_back(std::move(bundle));
  }
  // The taker stops taking: the giver's next Put fails, and it stops too.
  void Quit() {
    std::lock_guard lock(mu_);
    quit_ = true;
    queue_.clear();
    room_.notify_all();
    ready_.notify_all();
  }

 private:
  std::size_t depth_;
  std::mutex mu_;
  std::condition_variable room_, ready_;
  std::vector<Bundle> queue_;
  std::vector<Bundle> spares_;
  bool ended_ = false;
  bool quit_ = false;
};

// A stage on a thread of its own, which takes no signal (they stay with the
// program's own threads and handlers). Joined when it goes.
class Stage {
 public:
  explicit Stage(std::function<void()> work);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
  void Join();

 private:
  std::thread thread_;
};

// How many runs travel together: fewer hand-overs, and still a small queue.
inline constexpr std::size_t kRunsPerBundle = 16;

// Three stages. `make(k, give, fresh)` runs on `makers` threads of their
// own (k from 0): each hands bundles of runs of A to `give`, which returns
// false once the stages after it stopped, and takes each new bundle from
// `fresh`; the bundles are taken from the makers in turn, a bundle of the
// first, one of the second, and so on, till one has no more. `turn(in, out)`
// on another thread makes a bundle of B of each (false: the last);
// `take(bundle)` on the calling thread takes those (false: stop). Returns
// when all are done.
template <class A, class B, class Make, class Turn, class Take>
void RunStages(std::size_t makers, Make&& make, Turn&& turn, Take&& take) {
  std::vector<std::unique_ptr<Handoff<Runs<A>>>> firsts;
  for (std::size_t k = 0; k < makers; ++k) firsts.push_back(std::make_unique<Handoff<Runs<A>>>());
  Handoff<Runs<B>> second;
  auto quit_makers = [&] {
    for (auto& first : firsts) first->Quit();
  };
  std::vector<std::unique_ptr<Stage>> making;
  for (std::size_t k = 0; k < makers; ++k) {
    Handoff<Runs<A>>& first = *firsts[k];
    making.push_back(std::make_unique<Stage>([&make, &first, k] {
      make(k, [&](Runs<A>&& bundle) { return first.Put(std::move(bundle)); }, [&] { return first.Fresh(); });
      first.End();
    }));
  }
  Stage turner([&] {
    for (std::size_t i = 0;; ++i) {
      Handoff<Runs<A>>& first = *firsts[i % makers];
      auto bundle = first.Take();
      if (!bundle) break;
      Runs<B> out = second.Fresh();
      const bool more = turn(*bundle, out);
      first.GiveBack(std::move(*bundle));
      if (!second.Put(std::move(out)) || !more) break;
    }
    quit_makers();
    second.End();
  });
  while (auto bundle = second.Take()) {
    const bool more = take(*bundle);
    second.GiveBack(std::move(*bundle));
    if (!more) {
      second.Quit();
      quit_makers();
      break;
    }
  }
  turner.Join();
  for (auto& m : making) m->Join();
}

// The same with one maker, `make(give, fresh)`.
template <class A, class B, class Make, class Turn, class Take>
void RunStages(Make&& make, Turn&& turn, Take&& take) {
  RunStages<A, B>(
      1, [&](std::size_t, auto&& give, auto&& fresh) { make(give, fresh); }, std::forward<Turn>(turn),
      std::forward<Take>(take));
}

}  // namespace varkel::zvdconv
