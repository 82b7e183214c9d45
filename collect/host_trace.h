// HOST_TRACE: the host side of event tracing. A program linked for tracing
// keeps an event buffer in target memory and a one-byte switch, AUTO_TRACE;
// the trace switch finds the trace variables in the executable image's own
// symbol table (not through the target server) and writes 1 into the switch
// before the program starts. The dump reads the event buffer back, oldest
// record first, into the trace file. Target accesses go through
// Target_Cmds and Transfer_Buffer, at most 496 bytes at a time. Main thread
// only; the module state is one plain instance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/project_error.h"

namespace Host_Trace {

// A trace symbol is not in the image's symbol table (handled by Start_Trace).
ORVO_ERROR_KIND(HOST_TRACE, MISSING_TRACE_SYMBOLS);
// A target memory write failed.
ORVO_ERROR_KIND(HOST_TRACE, BAD_TRACE_TARGET_WRITE);
// A target memory read failed or came back short.
ORVO_ERROR_KIND(HOST_TRACE, BAD_TRACE_TARGET_READ);
// The trace file cannot be opened or written.
ORVO_ERROR_KIND(HOST_TRACE, WRITE_TRACE_BUFFER_ERROR);

constexpr std::size_t Transfer_Buffer_Size = 496;
// Most records a dump reads: a larger buffer size is reported and not read.
constexpr int32_t Largest_Buffer_Size = 262144;
// The trace file's name when none was set.
constexpr const char *Default_Trace_File = "LOG_FILE";

// Where the trace variables lie in target memory, in this order.
enum Trace_Symbol : std::size_t {
  EVENT_BUFFER,       // __Q_I_TRACE_EVENT_BUFFER: address of record 1
  EVENT_BUFFER_SIZE,  // __Q_I_TRACE_EVENT_BUFFER_SIZE: records
  EVENT_BUFFER_INDEX, // __Q_I_TRACE_EVENT_BUFFER_INDEX: next record, from 1
  WRAP_AROUND,        // __Q_I_TRACE_WRAP_AROUND: 1 byte
  LOG_OVERFLOWED,     // __Q_I_TRACE_LOG_OVERFLOWED: 1 byte
  EVENT_RECORD_SIZE,  // __Q_I_TRACE_EVENT_RECORD_SIZE: bytes per record
  AUTO_TRACE_SWITCH,  // AUTO_TRACE: 1 byte
  Trace_Symbol_Count
};
extern std::array<uint32_t, Trace_Symbol_Count> Trace_Symbols;

// The buffer description as the last dump read it, host order.
struct Trace_Config_Record {
  bool Wrap_Around = false;
  bool Log_Overflowed = false;
  int32_t Buffer_Size = 0;
  int32_t Buffer_Index = 0;
  uint32_t Buffer_Address = 0;
  int32_t Record_Size = 0;
};
extern Trace_Config_Record Trace_Config;

extern std::array<uint8_t, Transfer_Buffer_Size> Transfer_Buffer;

// The trace switch for the executable image File; acts on its first call in
// the process only. An image not linked for tracing gets a three-line
// warning and tracing is switched off. Zef::BAD_ZEF_FILE and
// BAD_TRACE_TARGET_WRITE pass to the caller.
void Start_Trace(const std::string &file);
// The value of the first symbol of that name in the current image; raises
// MISSING_TRACE_SYMBOLS when there is none.
uint32_t Find_Symbol_Value(const std::string &name);
// Fills Trace_Symbols from the current image, up to the first missing one.
void Find_Trace_Symbols();

// Reads the program's trace buffer into the trace file (Trace_File_Name,
// else LOG_FILE). Raises BAD_TRACE_TARGET_READ, WRITE_TRACE_BUFFER_ERROR,
// and Constraint_Error for a buffer index that does not describe the buffer.
void Dump_Trace();
// Fills Trace_Config from the target; raises BAD_TRACE_TARGET_READ.
void Read_Trace_Config();

// Puts the module state back to its values at program start.
void Reset_State_For_Tests();

} // namespace Host_Trace
