// What screen readers need of the reader: the story's page readable, the window a frame, every control named.
#pragma once

class QWidget;

namespace Accessibility {
// Before the application object exists. When assistive technology is on (AssistiveTechnology::isOn), switches
// the web engine's page accessibility on, which it is not on Linux by default (the story pane would be an
// empty document); a QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY already in the environment is left as it is, and
// the desktop is then not asked. Installs the interfaces of the reader's own widget kinds
// (AccessibleWidgets).
// When the session bus takes connections and does not answer (SessionBusCheck), hides it from Qt's bridge for
// this run, so that the window shows.
void prepare();

// Once the application object exists: makes Qt's bridge while a silent bus is hidden from it, then gives the
// environment its bus address back. Does nothing after a prepare() that hid nothing.
void settle();

// Names, in the reader's language, the controls inside window that Qt makes and names in English or not at
// all: the tab bars' scroll buttons and the line edits' clear buttons. Installs the interfaces too, for
// windows made without prepare(). Calling it again changes nothing.
void nameInnerControls(QWidget *window);
} // namespace Accessibility
