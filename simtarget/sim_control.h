// Test and set-up controls of the simulated target server. Only tests, test
// fixtures and examples include this header; the host programs reach the
// simulated target through wtx/wtx.h alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simtarget {

// The environment variable that names a target description file. It is read
// when a target is first attached in the process (and again after reset()).
constexpr const char *Config_Environment_Variable = "SIMTARGET_CONFIG";

// Forgets every simulated target, loaded module, task, handle, pending event
// and injected fault, and clears the call log; the next attach builds the
// target afresh from its description (SIMTARGET_CONFIG, if set). For tests
// that run several scenarios in one process.
void reset();

// Applies description directives (the same text a description file holds) to
// the target of that name now, creating it if needed. Lets an in-process test
// inject a fault at a chosen moment. Throws std::invalid_argument on a line
// it does not understand, naming the line.
void apply_description(const std::string &directives,
                       const std::string &target_name = "sim");

// Every WTX call made since the last reset() or clear_call_log(), oldest
// first, one line each: the function name, then its arguments in a fixed
// form that each function's entry in simtarget/README.md documents.
std::vector<std::string> call_log();
void clear_call_log();

// What the target's own console (the standard descriptors before they are
// redirected to a virtual channel) has received.
std::string target_console_output(const std::string &target_name = "sim");

// What the target's recording routines were given, one text per call,
// oldest first, texts read back from target memory:
//   ioDefPathSet("/home/user/src")
//   hostAdd("myhost","10.1.2.3")
//   netDevCreate("myhost:","myhost",0)
std::vector<std::string> routine_calls(const std::string &target_name = "sim");

// The default path that ioDefPathSet last accepted ("" before any).
std::string default_path(const std::string &target_name = "sim");

} // namespace simtarget
