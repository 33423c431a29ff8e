// Logging of the full-text search: pages left out of it and script conversions that failed.
#include "SearchLog.h"

// Only fatal messages pass by default, so a reader sees and hears nothing unless the category is switched on.
Q_LOGGING_CATEGORY(lcSearch, "quorvel.search", QtFatalMsg)
