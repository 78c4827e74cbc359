/*
 * Shows a job's window and runs the job's work inside it, on the same thread, until it returns.
 * The work reports its position through the ProgressBar, which turns it into a percentage and
 * redraws only when that changes. No event loop runs meanwhile, so keys reach the bar only when
 * the work calls HandleNextEvent, after which Aborted tells whether to stop.
 */
#include "app/jobwindow.h"

#include <algorithm>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/text.h"

namespace varkel::app {
namespace {

constexpr std::size_t kTextMax = 255;
constexpr std::string_view kScale = "0%              50%             100%";

std::string Cut(std::string_view s) { return ui::CutText(s, kTextMax); }

}  // namespace

// The division drops the fraction, so 199 of 200 is still 99; a negative count gives 0.
std::uint16_t ProgressPercent(std::int64_t count, std::int64_t total) {
  if (total == 0) return 0;
  const std::int64_t p = count * 100 / total;
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(p, 0, 100));
}

// Relies on the numeric order of the job codes: a new code falls into a group by its value alone.
JobKind KindOfJob(std::uint8_t code) {
  if (code <= kJobPlayVocSb) return JobKind::Bar;
  if (code <= kJobPlayWavSpeaker) return JobKind::Playback;
  return JobKind::Converting;
}

ProgressBar::ProgressBar(const ui::Rect& bounds, char32_t empty_char, char32_t full_char,
                         std::int32_t total)
    : ui::View(bounds), emptyChar_(empty_char), fullChar_(full_char), total_(total) {
  eventMask = 0xFFFF;
}

void ProgressBar::Draw(ui::Canvas& c) {
  const ui::Point size = Size();
  if (static_cast<long>(size.x) * size.y == 0) return;
  const std::uint8_t attr = GetColor(6);
  // On the 36 cells a job window gives the bar, 50 percent fills 18, and the first cell fills at 3
  // percent.
  const int full = static_cast<int>(static_cast<long>(size.x) * percent_ / 100);
  for (int x = 0; x < size.x; ++x) c.Put(x, 0, x < full ? fullChar_ : emptyChar_, attr);
}

void ProgressBar::HandleEvent(ui::Event& e) {
  ui::View::HandleEvent(e);
  // Assigned anew for each event, so an abort has to be read before the next event is fetched.
  aborted_ = (e.what == ui::evKeyDown && e.key.code == ui::kbEsc) ||
             (e.what == ui::evCommand && e.message.command == ui::cmCancel);
  ClearEvent(e);
}

void ProgressBar::SetTotal(std::int64_t total) { total_ = total; }

void ProgressBar::Update(std::int64_t count) {
  if (total_ == 0) return;
  const std::uint16_t p = ProgressPercent(count, total_);
  if (p == percent_) return;
  percent_ = p;
  ++redraws_;
  DrawView();
}

void ProgressBar::HandleNextEvent() {
  ui::Event e;
  auto* app = ui::Application::Current();
  if (app == nullptr || !app->PollKey(e, 0)) {
    // An empty event is still handed on, which clears an earlier abort.
    e = ui::Event{};
    if (app != nullptr) app->Idle();
  }
  HandleEvent(e);
}

JobWindow::JobWindow(Session& session, std::uint8_t code, std::string_view title,
                     std::string_view info)
    : session_(session),
      dialog_(ui::Rect(0, 0, 40, 10), Cut(title)),
      work_(session.Jobs.Find(code)),
      title_(Cut(title)),
      info_(Cut(info)) {
  dialog_.options |= ui::ofCentered;
  dialog_.flags &= static_cast<std::uint8_t>(~ui::wfClose);
  dialog_.Insert(new ui::StaticText(ui::Rect(2, 1, 38, 4), info_));
  switch (KindOfJob(code)) {
    case JobKind::Bar: {
      dialog_.Insert(new ui::StaticText(ui::Rect(2, 5, 38, 6), std::string(kScale)));
      // The total starts at 0, and Update does nothing until the work calls SetTotal.
      bar_ = new ProgressBar(ui::Rect(2, 6, 38, 7), U'░', U'█', 0);
      bar_->eventMask = 0xFFFF;
      dialog_.Insert(bar_);
      break;
    }
    case JobKind::Playback:
      dialog_.Insert(new ui::StaticText(ui::Rect(2, 5, 38, 6), "  Playback in progress..."));
      break;
    case JobKind::Converting:
      dialog_.Insert(new ui::StaticText(ui::Rect(2, 5, 38, 6), "  Converting in progress..."));
      break;
  }
}

JobWindow::~JobWindow() {
  // The dialog is a member, not a heap object, so the desktop must let go of it before it is
  // destroyed.
  if (auto* owner = dialog_.Owner()) {
    owner->Remove(&dialog_);
    if (auto* app = ui::Application::Current()) app->Invalidate();
  }
  work_ = nullptr;
  bar_ = nullptr;
}

std::uint16_t JobWindow::Run() {
  auto* app = ui::Application::Current();
  if (app != nullptr) {
    app->GetDesktop()->Insert(&dialog_);
    app->Invalidate();
  }
  // The work runs even without an application; the window stays up until the destructor.
  return work_ != nullptr ? work_(session_, bar_) : 0;
}

}  // namespace varkel::app
