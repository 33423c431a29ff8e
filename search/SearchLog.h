// Logging of the full-text search: pages left out of it and script conversions that failed.
#pragma once

#include <QLoggingCategory>

// Silent unless switched on, for example with QT_LOGGING_RULES="quorvel.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcSearch)
