// The transfer lists: the walk over ORVO_PRODUCT_EXE_WRITE and
// ORVO_PRODUCT_EXE_READ, numbers into their areas, the segment starts, and
// the download's and the upload's passes.
#include <array>
#include <cctype>
#include <cstdlib>

#include "collect/ada_integer.h"
#include "collect/host_xrcov.h"
#include "collect/xrcov_internal.h"
#include "commands/target_cmds.h"
#include "common/decimal_image.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "common/target_conversions.h"

namespace Host_Xrcov {

namespace {

// These are environment variables holding name and value tokens that are read in pairs.
constexpr const char *Write_List = "ORVO_PRODUCT_EXE_WRITE";
constexpr const char *Read_List = "ORVO_PRODUCT_EXE_READ";

bool Details() { return Run_Options.Transfer_Messages; }

void Detail(const std::string &line) {
  if (Details())
    Console_Output::Put_Line(line);
}

// End_Of_List stops the walk over the pairs early, leaving the remaining pairs unread.
enum class Pair_Outcome { Next_Pair, End_Of_List };

// Passing false makes Report_Error print without throwing.
void Multi_Byte_Warning(const std::string &name) {
  Report_Error("Warning: Multi-byte value encountered; " + name +
                   " may not be loaded onto target correctly",
               false);
}

// The value laid out for an area of Width bytes (at most 496 are filled):
// 1, 2 and 4 bytes as numbers in target byte order; any other width the
// value's bytes least significant first, and zero bytes after them.
std::array<uint8_t, Transfer_Buffer_Size> Area_Image(int32_t value,
                                                     int32_t width) {
  // The buffer starts zeroed, so bytes after the value stay 0. For example, 0x123456 at width 3
  // gives bytes 56 34 12 in host order and not target order.
  std::array<uint8_t, Transfer_Buffer_Size> bytes{};
  const uint32_t v = uint32_t(value);
  switch (width) {
  case 1:
    bytes[0] = Target_Conversions::To_Target(uint8_t(v));
    break;
  case 2:
    Target_Conversions::Store_Half(bytes.data(), uint16_t(v));
    break;
  case 4:
    Target_Conversions::Store_Word(bytes.data(), v);
    break;
  default:
    for (int i = 0; i < 4 && i < width; ++i)
      bytes[std::size_t(i)] = uint8_t(v >> (8 * i));
    break;
  }
  return bytes;
}

// A number of the WRITE list into its area, its width into NAME__SIZE.
Pair_Outcome Transfer_Number(const std::string &name,
                             const std::string &token) {
  const int32_t value = Ada_Integer::Value(token);
  const uint32_t area = Symbol_Address(name);
  // A missing area symbol or NAME__MAX ends the whole list, not just this pair.
  if (area == 0)
    return Pair_Outcome::End_Of_List;
  const uint32_t max_address = Symbol_Address(name + "__MAX");
  if (max_address == 0)
    return Pair_Outcome::End_Of_List;
  Read_Target(max_address, 4);
  const int32_t width =
      int32_t(Target_Conversions::Load_Word(Transfer_Buffer.data()));
  // Fits_In rejects widths below 1, so width is at least 1 after this check.
  if (!Fits_In(value, width)) {
    Report_Error("Value (" + Decimal_Image(value) + ") will not fit in " +
                     Decimal_Image(width) + " bytes.",
                 true);
    throw DO_NOT_PROCEED();
  }
  if (Dry_Run) {
    // An area wider than the transfer buffer cannot be written: say so now,
    // before the real pass has written anything.
    if (width > int32_t(Transfer_Buffer_Size)) {
      Multi_Byte_Warning(name);
      // The error is raised through Announced so that it is announced the same way
      // write_target_symbol_value announces it, and it stops the download.
      Announced("write_target_symbol_value", [&] {
        throw Constraint_Error("write of " + std::to_string(width) +
                               " bytes through the 496-byte buffer");
      });
    }
    return Pair_Outcome::Next_Pair;
  }
  Show_Progress(Transfer_Direction::TO_TARGET, name, area, width);
  // Widths 1, 2 and 4 are stored as numbers in target order; other widths may not land as the
  // target expects.
  if (width == 3 || width > 4)
    Multi_Byte_Warning(name);
  const auto image = Area_Image(value, width);
  write_target_symbol_value(area, width, image.data());

  // A missing NAME__SIZE ends the list after the value itself has been written.
  const uint32_t size_address = Symbol_Address(name + "__SIZE");
  if (size_address == 0)
    return Pair_Outcome::End_Of_List;
  std::array<uint8_t, 4> size_word{};
  Target_Conversions::Store_Word(size_word.data(), uint32_t(width));
  write_target_symbol_value(size_address, 4, size_word.data());
  return Pair_Outcome::Next_Pair;
}

} // namespace

// Only upper bounds are checked, so a negative value fits any width of 1 or more. Width 0 or below
// never fits. For example, 256 at width 1 gives false.
bool Fits_In(int32_t value, int32_t width) {
  if (width >= 4)
    return true;
  if (width == 3)
    return value <= 0xFFFFFF;
  if (width == 2)
    return value <= 0xFFFF;
  if (width == 1)
    return value <= 0xFF;
  return false;
}

void Process_Env_Var(const std::string &variable, Transfer_Direction direction,
                     const std::string &program_file) {
  // An unset variable only produces a detail line, and nothing is transferred.
  const char *text = std::getenv(variable.c_str());
  if (text == nullptr) {
    Detail("$" + variable + " is not set!");
    return;
  }
  const std::string list = text;
  Detail(variable + " is " + list);
  // Next_Token continues from Scan_Position, which each caller resets to 1 before a walk. An empty
  // name ends the walk.
  for (;;) {
    const std::string name = Next_Token(list);
    const std::string value = Next_Token(list);
    if (name.empty())
      break;
    if (value.empty()) {
      Console_Output::Put_Line(
          "Malformed ENV variable - missing <value> for <" + name + ">");
      throw DO_NOT_PROCEED();
    }
    Detail("<name> is " + name);
    Detail("<value> is " + value);
    // Only a leading digit marks a number, so a value such as -5 is taken as a filename.
    if (!std::isdigit(static_cast<unsigned char>(value[0]))) {
      Detail("value token is a filename!");
      if (direction == Transfer_Direction::TO_TARGET)
        process_input_file(value, name);
      else
        process_output_file(value, name);
      continue;
    }
    // Numbers are accepted only in the WRITE list.
    if (direction == Transfer_Direction::FROM_TARGET) {
      Report_Error("Value (" + value + ") must be a filename!", true);
      throw DO_NOT_PROCEED();
    }
    if (Transfer_Number(name, value) == Pair_Outcome::End_Of_List)
      break;
  }
  // Segment starts are written once, after the real write pass.
  if (!Dry_Run && direction == Transfer_Direction::TO_TARGET)
    Write_Segment_Starts(program_file);
}

void Write_Segment_Starts(const std::string &program_file) {
  Target_Cmds::Reloc_Info info;
  // A nonzero result means no relocation information; it is printed, and the download goes on
  // without the segment starts.
  if (Target_Cmds::Get_Reloc_Info(program_file, info) != 0) {
    Console_Output::Put_Line("Failed to obtain relocation information");
    Console_Output::Put_Line("Coverage cannot be performed");
    return;
  }
  const struct {
    const char *symbol;
    uint32_t base;
  } starts[] = {{"__TEXT_START__", info.Text},
                {"__DATA_START__", info.Data},
                {"__BSS_START__", info.Bss}};
  for (const auto &start : starts) {
    const uint32_t address = Symbol_Address(start.symbol);
    // Each segment symbol that is missing is skipped on its own.
    if (address == 0)
      continue;
    Show_Progress(Transfer_Direction::TO_TARGET, start.symbol, address, 4);
    std::array<uint8_t, 4> word{};
    Target_Conversions::Store_Word(word.data(), start.base);
    write_target_symbol_value(address, 4, word.data());
  }
}

void Download_Data(const std::string &program_file) {
  try {
    // Without a program name, transfer output is always verbose.
    Transfer_Verbose =
        Run_Options.Program_Name
            ? Run_Options.Verbose || Run_Options.Transfer_Messages
            : true;
    // The two dry passes check every pair of both lists before the real pass writes anything.
    Dry_Run = true;
    Scan_Position = 1;
    Process_Env_Var(Write_List, Transfer_Direction::TO_TARGET, program_file);
    Scan_Position = 1;
    Process_Env_Var(Read_List, Transfer_Direction::FROM_TARGET, program_file);
    Dry_Run = false;
    Scan_Position = 1;
    Process_Env_Var(Write_List, Transfer_Direction::TO_TARGET, program_file);
    Shared_State.Exe_Data_Written = true;
  } catch (...) {
    // Any exception clears the written flag and is passed on.
    Shared_State.Exe_Data_Written = false;
    throw;
  }
}

void Upload_Data() {
  Scan_Position = 1;
  // Only the READ list is walked, in the current Dry_Run mode, which a completed Download_Data has
  // left false.
  Process_Env_Var(Read_List, Transfer_Direction::FROM_TARGET, "");
}

} // namespace Host_Xrcov
