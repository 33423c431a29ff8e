// Logging of the reader's state: the reading record and the settings that cannot be read or written.
#pragma once

#include <QLoggingCategory>

// Silent unless switched on, for example with QT_LOGGING_RULES="quorvel.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcState)
