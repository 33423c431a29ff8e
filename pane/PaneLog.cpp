// Logging of the story pane: stories that cannot be opened, requests refused, renderers recovered or
// replaced.
#include "pane/PaneLog.h"

// Only fatal messages pass by default, so a reader sees and hears nothing unless the category is switched on.
Q_LOGGING_CATEGORY(lcPane, "quorvel.pane", QtFatalMsg)
