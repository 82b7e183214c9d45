#include "target_client/client_output.h"

#include <cstdio>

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
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

} // namespace Vw_Target
