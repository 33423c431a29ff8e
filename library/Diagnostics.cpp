// The reader's own diagnostics category.
#include "Diagnostics.h"

// Only fatal messages pass by default, so a reader sees and hears nothing unless the category is switched on.
Q_LOGGING_CATEGORY(lcReader, "quorvel.reader", QtFatalMsg)
