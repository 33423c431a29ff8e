// Logging of what the start does for assistive technology: a session bus that does not answer.
#include "accessibility/AccessibilityLog.h"

// Only fatal messages pass by default, so a reader sees and hears nothing unless the category is switched on.
Q_LOGGING_CATEGORY(lcAccessibility, "quorvel.accessibility", QtFatalMsg)
