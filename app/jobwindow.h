// A job: a small window in the middle of the desktop with the command's
// title, three lines about the file, and a progress bar or a status line,
// shown while the job's work procedure runs to its end.
//
//   JobWindow job(session, kJobVocToZvd, " Converting VOC to ZVD ...", info);
//   job.Run();       // returns when the work is done
//
// The work procedure comes from session.Jobs by the job code; a code
// without one shows its window and runs nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/job_codes.h"
#include "app/session.h"
#include "core/progress.h"
#include "ui/view.h"
#include "ui/window.h"

namespace varkel::app {

// p = count x 100 div total, at most 100; 0 while total is 0. Computed
// without the old 32-bit overflow, which made the bar jump back on sources
// over 21 MB.
std::uint16_t ProgressPercent(std::int64_t count, std::int64_t total);

// The lower half of a job's window by its code.
enum class JobKind { Bar, Playback, Converting };
JobKind KindOfJob(std::uint8_t code);

class ProgressBar : public ui::View, public Progress {
 public:
  ProgressBar(const ui::Rect& bounds, char32_t empty_char, char32_t full_char,
              std::int32_t total);

  void Draw(ui::Canvas& canvas) override;
  // Escape or the cancel command set Aborted; any other event clears it.
  // The event is consumed either way.
  void HandleEvent(ui::Event& e) override;

  // Progress, for the converters.
  void SetTotal(std::int64_t total) override;
  void Update(std::int64_t count) override;
  // Fetches one event without waiting (the idle work runs when none is
  // there) and hands it to HandleEvent.
  void HandleNextEvent() override;
  bool Aborted() const override { return aborted_; }

  std::int64_t Total() const { return total_; }
  std::uint16_t Percent() const { return percent_; }
  // Times the bar was redrawn because its percentage changed.
  int Redraws() const { return redraws_; }

 private:
  bool aborted_ = false;
  char32_t emptyChar_;
  char32_t fullChar_;
  std::int64_t total_;
  std::uint16_t percent_ = 0;
  int redraws_ = 0;
};

class JobWindow {
 public:
  JobWindow(Session& session, std::uint8_t code, std::string_view title, std::string_view info);
  ~JobWindow();
  JobWindow(const JobWindow&) = delete;
  JobWindow& operator=(const JobWindow&) = delete;

  // Shows the window (not modal) and runs the work procedure with the bar,
  // or with none for the codes without one. Returns what the work returned.
  std::uint16_t Run();

  ProgressBar* Bar() const { return bar_; }
  ui::Dialog& Dialog() { return dialog_; }
  const std::string& Title() const { return title_; }
  const std::string& Info() const { return info_; }

 private:
  Session& session_;
  ui::Dialog dialog_;
  ProgressBar* bar_ = nullptr;  // owned by dialog_
  WorkProcedure work_ = nullptr;
  std::string title_;
  std::string info_;
};

}  // namespace varkel::app
