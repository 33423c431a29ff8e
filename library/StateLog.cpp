// Logging of the reader's state: the reading record and the settings that cannot be read or written.
#include "StateLog.h"

// Only fatal messages pass by default, so a reader sees and hears nothing unless the category is switched on.
Q_LOGGING_CATEGORY(lcState, "quorvel.state", QtFatalMsg)
