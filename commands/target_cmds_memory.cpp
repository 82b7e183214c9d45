// Target memory: reads, writes and the stack usage check.
#include <algorithm>
#include <array>
#include <string>

#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/decimal_image.h"
#include "common/prf_err.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

namespace {

// Usage_Check counts the bytes equal to this value, working outward from its start address.
constexpr uint8_t Stack_Fill_Byte = 0xEE;
// Each read in Usage_Check asks for at most this many bytes; a count of 300 is read as 128, 128
// and 44.
constexpr int32_t Usage_Chunk = 128;

// Counts from 0 through Memory_Transfer_Limit are allowed, both ends included.
bool Count_Allowed(int32_t count) {
  return count >= 0 && count <= Memory_Transfer_Limit;
}

void Report_Write_Failure(uint32_t address, int32_t count) {
  Prf_Err::Report("error writing memory.  Addr:  " + std::to_string(address) +
                  "  count: " + Decimal_Image(count));
}

} // namespace

// count is in and out: it comes back holding the length the client reports. A count outside the
// allowed range returns -1 with no client call, and count is left as it was.
int32_t Read_Memory(uint32_t address, int32_t &count, void *buffer) {
  if (!Count_Allowed(count))
    return -1;
  uint32_t length = static_cast<uint32_t>(count);
  const int32_t result =
      Vw_Binding::vw_read_target_memory(address, &length, buffer);
  count = static_cast<int32_t>(length);
  return Status_Of(result);
}

// A refused count and a failed client write take the same path: the report is printed and -1 is
// returned.
int32_t Write_Memory(uint32_t address, int32_t count, const void *buffer) {
  if (Count_Allowed(count) &&
      Vw_Binding::vw_write_target_memory(address, static_cast<uint32_t>(count),
                                         buffer) == 0)
    return 0;
  Report_Write_Failure(address, count);
  return -1;
}

// A chunk that cannot be read ends the scan: what lies beyond it was not
// seen, so the count found so far is the answer.
int32_t Usage_Check(uint32_t address, int32_t &count, uint8_t /*fill_byte*/,
                    bool downward) {
  std::array<uint8_t, Memory_Transfer_Limit> scan{};
  int32_t used = 0;
  int32_t remaining = count;
  uint32_t position = address;
  while (remaining > 0) {
    int32_t chunk = std::min(remaining, Usage_Chunk);
    // Going downward, the chunk read is the one just below position, and its bytes are examined
    // from the top. With address 0x1000 and count 300, the first read covers 0x0F80 to 0x0FFF, and
    // 0x0FFF is tested first.
    const uint32_t start =
        downward ? position - static_cast<uint32_t>(chunk) : position;
    if (Read_Memory(start, chunk, scan.data()) != 0) {
      count = used;
      return 0;
    }
    for (int32_t i = 0; i < chunk; ++i) {
      const uint8_t byte =
          scan[static_cast<std::size_t>(downward ? chunk - 1 - i : i)];
      // The first byte that differs ends the scan. With 128 bytes already matched and a mismatch
      // at i = 5, count becomes 133.
      if (byte != Stack_Fill_Byte) {
        count = used + i;
        return 0;
      }
    }
    used += chunk;
    position = downward ? start : position + static_cast<uint32_t>(chunk);
    remaining -= chunk;
  }
  // If every byte matched, count keeps its value. A count of zero or less skips the loop and also
  // stays unchanged.
  return 0;
}

} // namespace Target_Cmds
