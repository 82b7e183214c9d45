// Error kinds that end a program's work from anywhere in the call tree.
#pragma once

#include "common/project_error.h"

namespace D_Env {
// The raiser has already printed its diagnostic; the handler prints nothing.
ORVO_ERROR_KIND(D_ENV, EXIT_DAEMON_QUIETLY);
// The work asked for is done; not an error.
ORVO_ERROR_KIND(D_ENV, NORMAL_COMPLETION);
// Declared for completeness; nothing raises it.
ORVO_ERROR_KIND(D_ENV, CONTROL_C);
} // namespace D_Env
