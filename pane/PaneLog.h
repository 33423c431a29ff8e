// Logging of the story pane: stories that cannot be opened, requests refused, renderers recovered or
// replaced.
#pragma once

#include <QLoggingCategory>

// Silent unless switched on, for example with QT_LOGGING_RULES="quorvel.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcPane)
