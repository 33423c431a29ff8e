// Whether assistive technology is on, asked of the desktop before the application object exists.
#pragma once

#include <chrono>

namespace AssistiveTechnology {
// How long the start may wait for the accessibility bus to answer: a screen reader's desktop answers in well
// under a millisecond, and a reader without one must not notice the question.
inline constexpr std::chrono::milliseconds answerTimeout{100};

// True when Qt's own switch QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set (Qt then exposes the widgets whatever the
// desktop says), else when the accessibility bus's status on the session bus says a screen reader or other
// assistive technology is enabled. Without a session bus it asks nothing; it never starts the accessibility
// bus, and it waits at most timeout for its answer.
bool isOn(std::chrono::milliseconds timeout = answerTimeout);
} // namespace AssistiveTechnology
