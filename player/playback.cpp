/*
 * Walks a plan's segments in order, repeating the looped ranges, and turns sound and silence into
 * 8-bit mono pieces of at most 1024 frames. Sample data is read from the file into one buffer and
 * mixed down into a second; silence is filled into the second directly. From there a piece goes
 * through the filter in place and on to the sink. A status other than kOk ends the walk at once
 * and goes back to the caller, without the final Finish.
 */
#include "player/playback.h"

#include <algorithm>
#include <vector>

namespace varkel {

namespace {

constexpr std::size_t kChunkFrames = 1024;

// 16-bit signed to 8-bit unsigned.
std::uint8_t From16(int s) { return static_cast<std::uint8_t>((s + 32768) >> 8); }

// Joins two little-endian bytes and wraps to signed: 0x00 0x80 is 32768, which becomes -32768 and
// then 0 in From16.
int Sample16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

void MixDown(const Segment& s, const std::uint8_t* in, std::size_t frames, std::uint8_t* out) {
  if (s.bits == 8 && s.channels == 1) {
    std::copy(in, in + frames, out);
  } else if (s.bits == 8) {
    for (std::size_t i = 0; i < frames; ++i)
      out[i] = static_cast<std::uint8_t>((in[2 * i] + in[2 * i + 1] + 1) / 2);
  } else if (s.channels == 1) {
    for (std::size_t i = 0; i < frames; ++i) out[i] = From16(Sample16(in + 2 * i));
  } else {
    for (std::size_t i = 0; i < frames; ++i)
      out[i] = From16((Sample16(in + 4 * i) + Sample16(in + 4 * i + 2)) / 2);
  }
}

class Player {
 public:
  Player(const SoundPlan& plan, File& file, SampleSink& sink, SpeakerFilter& filter,
         const PlaybackHooks& hooks, std::string& error)
      : plan_(plan),
        file_(file),
        sink_(sink),
        filter_(filter),
        hooks_(hooks),
        error_(error),
        total_(plan.Seconds()) {}

  PlayStatus Run() {
    // One index is enough because the loops are sorted and do not overlap; it moves on when the
    // walk reaches a loop's first segment.
    std::size_t next_loop = 0;
    for (std::size_t i = 0; i < plan_.segments.size();) {
      std::size_t end = i + 1;
      std::uint32_t plays = 1;
      if (next_loop < plan_.loops.size() && plan_.loops[next_loop].first == i) {
        end = std::min(plan_.loops[next_loop].end, plan_.segments.size());
        plays = plan_.loops[next_loop].plays;
        ++next_loop;
      }
      for (std::uint32_t pass = 0; pass < plays; ++pass)
        for (std::size_t k = i; k < end; ++k)
          if (PlayStatus s = Play(plan_.segments[k], pass == 0); s != PlayStatus::kOk) return s;
      i = end;
    }
    return sink_.Finish(error_);
  }

 private:
  PlayStatus Play(const Segment& s, bool first_pass) {
    switch (s.kind) {
      case Segment::Kind::kText:
        if (first_pass && hooks_.onText && s.offset < plan_.texts.size())
          hooks_.onText(plan_.texts[s.offset]);
        return PlayStatus::kOk;
      case Segment::Kind::kSilence:
        return PlaySilence(s);
      case Segment::Kind::kSamples:
        return PlaySamples(s);
    }
    return PlayStatus::kOk;
  }

  // The new rate is noted only once the sink has taken it, and the filter changes with it, so that
  // its coefficient fits the samples that follow.
  PlayStatus UseRate(unsigned rate) {
    if (rate == rate_) return PlayStatus::kOk;
    PlayStatus st = sink_.SetRate(rate, error_);
    if (st != PlayStatus::kOk) return st;
    rate_ = rate;
    filter_.SetRate(rate);
    return PlayStatus::kOk;
  }

  PlayStatus Emit(std::size_t frames, double seconds) {
    filter_.Apply(std::span(out_.data(), frames));
    PlayStatus st = sink_.Write(std::span(out_.data(), frames), error_);
    played_ += seconds;
    if (st == PlayStatus::kOk && hooks_.onProgress) hooks_.onProgress(played_, total_);
    return st;
  }

  PlayStatus PlaySilence(const Segment& s) {
    // Silence sets the rate only when nothing has played yet; later it is stretched to the current
    // rate, which spares the sink a drain and a new setup.
    if (rate_ == 0)
      if (PlayStatus st = UseRate(s.rate); st != PlayStatus::kOk) return st;
    std::uint64_t left = s.frames;
    // Rounds to the nearest frame: 100 frames at 8000 played at 11025 are 137.8, so 138 are sent.
    if (rate_ != s.rate) left = (s.frames * rate_ + s.rate / 2) / s.rate;
    // Spreads the segment's own duration over the converted frames, so that progress still adds up
    // to the total. The max avoids a division by zero when a very short silence rounds to no
    // frames.
    const double per_frame =
        static_cast<double>(s.frames) / s.rate / std::max<std::uint64_t>(left, 1);
    while (left > 0) {
      if (StopRequested()) return PlayStatus::kStopped;
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkFrames));
      std::fill_n(out_.begin(), n, std::uint8_t{128});
      if (PlayStatus st = Emit(n, n * per_frame); st != PlayStatus::kOk) return st;
      left -= n;
    }
    return PlayStatus::kOk;
  }

  PlayStatus PlaySamples(const Segment& s) {
    if (PlayStatus st = UseRate(s.rate); st != PlayStatus::kOk) return st;
    const std::size_t frame_bytes = s.channels * s.bits / 8u;
    std::error_code ec;
    if (!file_.Seek(s.offset, ec)) return ReadFailed(ec);
    for (std::uint64_t done = 0; done < s.frames;) {
      if (StopRequested()) return PlayStatus::kStopped;
      std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(s.frames - done, kChunkFrames));
      std::size_t got = file_.Read(in_.data(), n * frame_bytes, ec);
      // Fewer bytes than planned without an error code mean that the file has ended early.
      if (got != n * frame_bytes) return ReadFailed(ec);
      MixDown(s, in_.data(), n, out_.data());
      if (PlayStatus st = Emit(n, static_cast<double>(n) / s.rate); st != PlayStatus::kOk)
        return st;
      done += n;
    }
    return PlayStatus::kOk;
  }

  PlayStatus ReadFailed(const std::error_code& ec) {
    error_ = ec ? ErrorText(ec) : "the file became shorter while it was played";
    return PlayStatus::kFailed;
  }

  const SoundPlan& plan_;
  File& file_;
  SampleSink& sink_;
  SpeakerFilter& filter_;
  const PlaybackHooks& hooks_;
  std::string& error_;
  const double total_;
  double played_ = 0;
  unsigned rate_ = 0;
  // Four bytes a frame is the largest case, 16-bit stereo.
  std::vector<std::uint8_t> in_ = std::vector<std::uint8_t>(kChunkFrames * 4);
  std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(kChunkFrames);
};

}  // namespace

PlayStatus PlayPlan(const SoundPlan& plan, File& file, SampleSink& sink, SpeakerFilter& filter,
                    const PlaybackHooks& hooks, std::string& error) {
  return Player(plan, file, sink, filter, hooks, error).Run();
}

}  // namespace varkel
