// The trace switch.
#include "collect/host_trace.h"

#include <algorithm>
#include <string_view>

#include "collect/zef.h"
#include "commands/target_cmds.h"
#include "common/console_output.h"
#include "common/run_options.h"
#include "common/target_conversions.h"

namespace Host_Trace {

// Filled in the order of the Trace_Symbol enumeration.
std::array<uint32_t, Trace_Symbol_Count> Trace_Symbols{};
std::array<uint8_t, Transfer_Buffer_Size> Transfer_Buffer{};

namespace {

bool Trace_Started = false;

// Index i must name the variable of Trace_Symbol i, since Find_Trace_Symbols stores each value by
// position.
constexpr const char *Symbol_Names[Trace_Symbol_Count] = {
    "__Q_I_TRACE_EVENT_BUFFER",
    "__Q_I_TRACE_EVENT_BUFFER_SIZE",
    "__Q_I_TRACE_EVENT_BUFFER_INDEX",
    "__Q_I_TRACE_WRAP_AROUND",
    "__Q_I_TRACE_LOG_OVERFLOWED",
    "__Q_I_TRACE_EVENT_RECORD_SIZE",
    "AUTO_TRACE"};

void Write_Target(uint32_t address, int32_t count) {
  if (Target_Cmds::Write_Memory(address, count, Transfer_Buffer.data()) != 0)
    throw BAD_TRACE_TARGET_WRITE();
}

bool Is_Kernel_Image(const std::string &file) {
  // An image whose name ends in "krn.zef" is never searched for trace symbols.
  static constexpr std::string_view kernel = "krn.zef";
  return file.size() >= kernel.size() &&
         file.compare(file.size() - kernel.size(), kernel.size(), kernel) == 0;
}

} // namespace

uint32_t Find_Symbol_Value(const std::string &name) {
  const Zef::Zef_File image = Zef::Current_File;
  if (!image)
    throw Zef::NO_CURRENT_ZEFFILE();
  // The search covers the image's symbol count, but never beyond Zef::Last_Symbol_Index.
  const int32_t count = std::min(image->Sym_Count, Zef::Last_Symbol_Index + 1);
  for (int32_t index = 0; index < count; ++index) {
    const std::string symbol = Zef::Symbol_Name(index);
    // The first symbol whose name matches wins; the cheap length test comes before the full
    // comparison.
    if (symbol.size() == name.size() && symbol == name)
      return Zef::Symbol_At(*image, index).Value;
  }
  throw MISSING_TRACE_SYMBOLS();
}

void Find_Trace_Symbols() {
  for (std::size_t i = 0; i < Trace_Symbol_Count; ++i)
    Trace_Symbols[i] = Find_Symbol_Value(Symbol_Names[i]);
}

void Start_Trace(const std::string &file) {
  // The current image is saved before the started test so it can be made current again after the
  // trace image has been searched.
  const Zef::Zef_File remembered = Zef::Current_File;
  if (Trace_Started)
    return;
  // Set before any work, so a first call that returns early or throws still counts as the one
  // call.
  Trace_Started = true;
  try {
    if (Run_Options.Load_Only || Is_Kernel_Image(file))
      return;
    Zef::Zef_File image;
    Zef::Open(file, true, image);
    if (!image)
      return; // the reader has said that it cannot open the file
    Zef::Set_Current(image);
    Find_Trace_Symbols();
    if (remembered)
      Zef::Set_Current(remembered);
    // The switch is written only when automatic tracing is asked for; otherwise only the symbol
    // addresses are kept.
    if (Run_Options.Auto_Trace) {
      Transfer_Buffer[0] = Target_Conversions::To_Target(uint8_t(1));
      Write_Target(Trace_Symbols[AUTO_TRACE_SWITCH], 1);
    }
  } catch (const MISSING_TRACE_SYMBOLS &) {
    Console_Output::Put_Line("Warning:");
    Console_Output::Put_Line("You have the trace environment variable set "
                             "(ORVO_TRACE or AUTOMATIC_TRACE) ");
    Console_Output::Put_Line("and the load module " + file +
                             " was not linked for tracing.");
    // Automatic tracing stays off for the rest of the process.
    Run_Options.Auto_Trace = false;
  }
}

void Reset_State_For_Tests() {
  Trace_Started = false;
  Trace_Symbols.fill(0);
  Transfer_Buffer.fill(0);
  Trace_Config = Trace_Config_Record();
}

} // namespace Host_Trace
