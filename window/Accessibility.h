// What screen readers need of the reader: the story's page readable, the window a frame, each control named.
#pragma once

class TForm1;

namespace Accessibility {
// Before the application object exists. When assistive technology is on (AssistiveTechnology::isOn), switches
// the web engine's page accessibility on, which it is not on Linux by default (the story pane would be an
// empty document); a QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY already in the environment is left as it is, and
// the desktop is then not asked. Installs the interfaces of the reader's own widgets (AccessibleWidgets).
void prepare();

// Names the window's controls, and says what the less obvious ones do, in the reader's language. Called once
// the window's controls exist, at the end of its construction; calling it again changes nothing.
void describe(TForm1 &form);
} // namespace Accessibility
