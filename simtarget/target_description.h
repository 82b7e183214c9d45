// Description directives: replace the target's description and inject
// faults. simtarget/README.md lists them.
#pragma once

#include <string>
#include <string_view>

namespace simtarget {

struct Sim_Target;

// Applies every line of the text to the target. Throws
// std::invalid_argument naming the line (and source, when given) for a line
// it does not understand; the lines before it stay applied.
void apply_directives(Sim_Target &target, const std::string &text,
                      const std::string &source = "description");

// Whether the name is a function of the tool interface.
bool is_wtx_function(std::string_view name);

} // namespace simtarget
