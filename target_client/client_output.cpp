/*
 * A process-wide sink, once set, receives every piece of text; while it is empty, text goes to
 * Console_Output::Put.
 */
#include "target_client/client_output.h"

#include "common/console_output.h"

namespace Vw_Target {

namespace {

Output_Sink sink;

} // namespace

void set_output_sink(Output_Sink new_sink) { sink = std::move(new_sink); }

void write_output(std::string_view text) {
  if (sink) {
    sink(text);
    return;
  }
  Console_Output::Put(text);
}

} // namespace Vw_Target
