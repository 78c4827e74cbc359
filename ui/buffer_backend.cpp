/*
 * Plays scripted input to the user interface and turns text and clicks into such input, with a
 * pending resize reported before any event.
 */
#include <stdexcept>

#include "ui/backend.h"
#include "ui/text.h"

namespace varkel::ui {

bool BufferBackend::Read(Event& e, int, bool& resized) {
  resized = false;
  if (pendingSize_.x >= 0) {
    size_ = pendingSize_;
    pendingSize_ = {-1, -1};
    resized = true;
    return true;
  }
  // onEmpty may push more input, hence the second test; only empty reads in a row count toward the
  // limit.
  if (input.empty() && onEmpty) onEmpty();
  if (input.empty()) {
    if (++emptyReads > emptyLimit) throw std::runtime_error("BufferBackend: scripted input ran out");
    return false;
  }
  emptyReads = 0;
  e = input.front();
  input.pop_front();
  return true;
}

void BufferBackend::PushText(std::string_view utf8) {
  for (char32_t c : Utf8ToU32(utf8)) PushKey(PlainKeyCode(c), c);
}

void BufferBackend::PushClick(Point where, bool dbl) {
  Push(Event::Mouse(evMouseDown, where, mbLeftButton, dbl));
  Push(Event::Mouse(evMouseUp, where, 0));
}

}  // namespace varkel::ui
