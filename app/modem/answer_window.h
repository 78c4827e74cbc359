// "Answer calls" of the Play menu: the answering machine in a window of the
// recording's style, the messages going into the folder varkel runs in.
#pragma once

#include "app/session.h"

namespace varkel::app {

// Waits for calls until Escape; a message being recorded is kept.
void AnswerCallsInWindow(Session& session);

}  // namespace varkel::app
