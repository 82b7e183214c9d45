// The package state of HOST_XRCOV and the helpers the transfers stand on.
#include "collect/host_xrcov.h"

#include <cstdio>

#include "commands/target_cmds.h"
#include "common/console_output.h"
#include "common/decimal_image.h"

namespace Host_Xrcov {

// Starts true, so nothing reaches the target until this flag is cleared.
bool Dry_Run = true;
bool Transfer_Verbose = false;
bool Reports_On = true;
// 1-based; a position above the text's length means the list is used up.
std::size_t Scan_Position = 1;
std::array<uint8_t, Transfer_Buffer_Size> Transfer_Buffer{};

void Reset_State_For_Tests() {
  Dry_Run = true;
  Transfer_Verbose = false;
  Reports_On = true;
  Scan_Position = 1;
  Transfer_Buffer.fill(0);
}

namespace {

void Check_Count(int32_t count, int32_t lowest) {
  // Reads pass 1 as the lowest count and writes pass 0, so an empty write is allowed but an empty
  // read is not.
  if (count < lowest || count > int32_t(Transfer_Buffer_Size))
    throw Constraint_Error("transfer of " + std::to_string(count) +
                           " bytes through the 496-byte buffer");
}

// Eight columns, upper-case hexadecimal, blanks in front.
std::string Hex_8(uint32_t value) {
  char text[16];
  // "%8X" pads with blanks to eight columns, and a 32-bit value never needs more than eight
  // hexadecimal digits.
  std::snprintf(text, sizeof text, "%8X", unsigned(value));
  return text;
}

} // namespace

std::string Next_Token(const std::string &value) {
  const std::size_t length = value.size();
  if (Scan_Position > length)
    return "";
  const std::size_t start = Scan_Position - 1;
  const std::size_t colon = value.find(':', start);
  if (colon == std::string::npos) {
    Scan_Position = length + 1;
    return value.substr(start);
  }
  // For "A:1:B" from position 1 the colon is at index 1, so "A" is returned and the position
  // becomes 3. The next call returns "1", the one after returns "B", and then "" is returned.
  Scan_Position = colon + 2;
  return value.substr(start, colon - start);
}

uint32_t Symbol_Address(const std::string &name) {
  uint32_t value = 0;
  // A failed lookup gives 0, the same value as a symbol that really lies at 0.
  if (Target_Cmds::Get_Symbol(name, value) != 0)
    return 0;
  return value;
}

void Read_Target(uint32_t address, int32_t count) {
  Check_Count(count, 1);
  int32_t got = count;
  const int32_t status =
      Target_Cmds::Read_Memory(address, got, Transfer_Buffer.data());
  if (status == 0 && got == count)
    return;
  Console_Output::Put_Line("kelvo: BAD_COV_TARGET_READ " +
                           Decimal_Image(int32_t(address)) + " " +
                           Decimal_Image(got));
  throw BAD_COV_TARGET_READ();
}

void Write_Target(uint32_t address, int32_t count) {
  Check_Count(count, 0);
  if (Target_Cmds::Write_Memory(address, count, Transfer_Buffer.data()) != 0)
    throw BAD_COV_TARGET_WRITE();
}

void Show_Progress(Transfer_Direction direction, const std::string &name,
                   uint32_t address, int32_t length) {
  if (!Transfer_Verbose)
    return;
  // The last byte is inclusive: address 0x1000 with length 16 prints "    1000 . .     100F".
  const uint32_t last = address + uint32_t(length) - 1;
  Console_Output::Put_Line((direction == Transfer_Direction::TO_TARGET
                                ? "downloading "
                                : "uploading ") +
                           name + Hex_8(address) + " . . " + Hex_8(last));
}

} // namespace Host_Xrcov
