// The reader's own diagnostics: failures the reader swallows by design are logged here, off by default.
#pragma once

#include <QLoggingCategory>

// Silent unless switched on, for example with QT_LOGGING_RULES="quorvel.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcReader)
