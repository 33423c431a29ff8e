// Logging of what the start does for assistive technology: a session bus that does not answer.
#pragma once

#include <QLoggingCategory>

// Silent unless switched on, for example with QT_LOGGING_RULES="quorvel.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcAccessibility)
