// Where the target-server client's console output goes: its diagnostics and
// the program's console output. Standard output by default, where every
// piece is flushed at once (a prompt without a line feed, output piped to a
// file, a runner that is killed: nothing stays behind in a buffer).
#pragma once

#include <functional>
#include <string_view>

namespace Vw_Target {

using Output_Sink = std::function<void(std::string_view)>;

// Sends the client's output to the sink; an empty sink restores standard
// output.
void set_output_sink(Output_Sink sink);

void write_output(std::string_view text);

} // namespace Vw_Target
