// Console lines in the form the whole system uses: CR LF line ends, and
// "=> " in front of a reported problem.
#pragma once

#include <string_view>

#include "common/project_error.h"

namespace Prf_Err {
// Declared for completeness; nothing raises it.
ORVO_ERROR_KIND(PRF_ERR, FATAL_ERROR);

// S, CR, LF.
void Put_Line_CR(std::string_view s);
// "=> ", S, CR, LF.
void Report(std::string_view s);
// S, CR (no line feed).
void Put_CR(std::string_view s);
// "UNIX says: " and the decimal image of N, as a Put_Line_CR line.
void Report_Unix(int n);
// Report_Unix of the calling thread's errno.
void Report_Errno();
} // namespace Prf_Err
