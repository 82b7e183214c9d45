// The second argument table, for a profiled program: up to ten arguments
// after slot 0. Neither program uses it.
#include <array>
#include <string>
#include <vector>

#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"

namespace Target_Cmds {

namespace {

// Slot 0 is never filled here: arguments go into slots 1 to 10, and kept_count is always the next
// free slot.
constexpr int32_t Table_Slots = 11;
std::array<std::string, Table_Slots> kept;
int32_t kept_count = 1;

void refuse_more_than_ten() {
  Put_Line("=> No more than 10 arguments allowed.");
}

} // namespace

void Reset_Argument_Table() {
  kept = {};
  kept_count = 1;
}

int32_t Program_Arguments(int32_t count, const char *text,
                          std::size_t field_length) {
  if (count < 0) {
    Reset_Argument_Table();
    return 0;
  }
  // With kept_count 1, ten arguments fit (1 + 10 = 11) and eleven are refused; after three are
  // kept, at most seven more fit.
  if (count > Table_Slots - kept_count) {
    refuse_more_than_ten();
    return -1;
  }
  std::vector<std::string> pieces;
  if (!Split_Arguments(count, text, field_length, pieces))
    return -1;
  for (std::string &piece : pieces)
    kept[kept_count++] = std::move(piece);
  return 0;
}

int32_t Profiled_Arguments(const std::string &text) {
  if (kept_count == Table_Slots) {
    refuse_more_than_ten();
    Put_Line("=> Profiler not started.");
    return -1;
  }
  // Every kept argument moves up one slot, so the profiled text goes into slot 1 ahead of them.
  // The full-table check above keeps the highest index at 10.
  for (int32_t slot = kept_count; slot > 1; --slot)
    kept[slot] = std::move(kept[slot - 1]);
  kept[1] = text.substr(0, text.find('\0'));
  ++kept_count;
  return 0;
}

} // namespace Target_Cmds
