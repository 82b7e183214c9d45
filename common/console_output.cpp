#include "common/console_output.h"

#include "common/stdout_writes.h"

#include <cstdio>
#include <string>

namespace Console_Output {

// What standard output's buffer still holds goes first; the stream stays
// locked until the text is written, so no other thread's text comes between.
void Put(std::string_view text) {
  flockfile(stdout);
  Stdout_Writes::Flush();
  Stdout_Writes::Write(text.data(), text.size());
  funlockfile(stdout);
}

void Put_Line(std::string_view text) { Put(std::string(text) + '\n'); }

void New_Line() { Put("\n"); }

} // namespace Console_Output
