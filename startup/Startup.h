// The one start-up sequence of the reader, used alike by the program, its benchmarks and its test programs.
#pragma once

namespace Startup {
// Before the application object exists: the web engine's switches (its sandbox as root, its low-end-device
// mode, shared GL contexts) and its page accessibility.
void beforeApplication();

// Once the application object exists: the name that sets the per-user data folder and the desktop entry the
// window belongs to.
void afterApplication();
} // namespace Startup
