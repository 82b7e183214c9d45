// Regular expressions in the system's own terms: compile and match patterns
// given as text or as NUL-terminated strings, read the text of the match and
// its groups, convert shell-style wildcards, and report a message followed by
// REGEXP.REGEXP_ERROR.
#pragma once

#include <string>

#include "common/project_error.h"
#include "config/regexp_engine.h"

namespace Regexp {

ORVO_ERROR_KIND(REGEXP, REGEXP_ERROR);

// A compiled program; null stands for none. Handles are owned by the caller.
using Handle = Tesk_Config::regexp_program *;

// Null when the engine refuses the pattern (its message is left in
// regexp_last_error). A null string raises Constraint_Error.
Handle Compile(const std::string &pattern);
Handle Compile(const char *pattern);

// True when the subject holds a match. A text subject is copied into the
// handle, so Sub_Match can read it after the call; a NUL-terminated subject
// must outlive its use by Sub_Match. A null string raises Constraint_Error.
bool Match(Handle program, const std::string &subject);
bool Match(Handle program, const char *subject);

// Text of the whole match (n = 0) or of group n of the last Match; empty for
// a group that took no part. A null handle or n outside 0..9 raises
// Constraint_Error.
std::string Sub_Match(Handle program, int n);

// Engine pattern for a shell-style wildcard (null is taken as empty):
// ? -> ., * -> .*, {a,b} -> \(a|b\), and .|+^$ made literal.
std::string Convert_Pattern(const char *wildcard);

// Writes the message (null: empty) and a line end on standard output, then
// raises REGEXP_ERROR.
[[noreturn]] void Report(const char *message);

} // namespace Regexp

// C-callable form of Regexp::Report.
extern "C" [[noreturn]] void orvo_regexp_report(const char *message);
