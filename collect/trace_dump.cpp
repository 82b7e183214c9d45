// The trace buffer dump and the trace file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "collect/host_trace.h"
#include "commands/target_cmds.h"
#include "common/console_output.h"
#include "common/decimal_image.h"
#include "common/owned_descriptor.h"
#include "common/run_options.h"
#include "common/target_conversions.h"
#include "common/write_all.h"

namespace Host_Trace {

// The single Trace_Config that Read_Trace_Config fills and the dump reads.
Trace_Config_Record Trace_Config;

namespace {

// The bytes of the run time's event kind RUNTIME_EVENT and of its last
// run-time event, TRACE_BUFFER_OVERFLOW.
constexpr uint8_t Runtime_Event = 2;
// The marker record's first two bytes use these values.
constexpr uint8_t Trace_Buffer_Overflow = 108;
// Most bytes of the trace file per write call.
constexpr std::size_t Largest_File_Write = 32000;

// One dump in progress: the host copy of the records, oldest first.
struct Dump_State {
  // Holds Buffer_Size * Record_Size bytes. Next_Slot is the 1-based slot the next record goes
  // into, so records land in the order they are read: oldest first.
  std::vector<uint8_t> Event_Copy;
  int64_t Next_Slot = 1;
  int32_t Records_Per_Read = 0;
};

void Read_Target(uint32_t address, int32_t count) {
  int32_t got = count;
  // Only a short read fails; a count above the one asked for is accepted.
  if (Target_Cmds::Read_Memory(address, got, Transfer_Buffer.data()) != 0 ||
      got < count)
    throw BAD_TRACE_TARGET_READ();
}

uint32_t Read_Word(uint32_t address) {
  Read_Target(address, 4);
  return Target_Conversions::Load_Word(Transfer_Buffer.data());
}

bool Read_Flag(uint32_t address) {
  Read_Target(address, 1);
  // The flag byte is converted to host form, and any nonzero value counts as set.
  return Target_Conversions::To_Host(Transfer_Buffer[0]) != 0;
}

// An overflow marker is written only when the buffer has both wrapped around and overflowed.
bool Overflow_Marked() {
  return Trace_Config.Wrap_Around && Trace_Config.Log_Overflowed;
}

// Count records from record First on, appended to the copy.
void Read_Events(Dump_State &dump, int64_t first, int64_t count) {
  const int32_t record_size = Trace_Config.Record_Size;
  // Byte offset of record First from the buffer's start; a First of 0 or less gives a negative
  // offset and is refused.
  const int64_t offset = (first - 1) * record_size;
  if (offset < 0)
    throw Constraint_Error("trace record before the start of the buffer");
  uint32_t address = Trace_Config.Buffer_Address + uint32_t(offset);
  int64_t remaining = count;
  int64_t dots = 0;
  for (;;) {
    if (dots == 0) {
      if (Run_Options.Verbose)
        Console_Output::Put(".");
      // The dot interval grows with record size: for 24-byte records it is 24 * 1000 / 496 = 48
      // silent passes after each dot. A dot is printed on the first pass even when Count is 0.
      dots = int64_t(record_size) * 1000 / int64_t(Transfer_Buffer_Size);
    } else {
      --dots;
    }
    if (remaining <= 0)
      return;
    const int32_t n =
        int32_t(std::min<int64_t>(remaining, dump.Records_Per_Read));
    // Guards the copy's destination so it cannot run past the slots sized from Buffer_Size.
    if (dump.Next_Slot + n - 1 > Trace_Config.Buffer_Size)
      throw Constraint_Error("trace record beyond the end of the buffer");
    Read_Target(address, n * record_size);
    std::copy_n(Transfer_Buffer.begin(), n * record_size,
                dump.Event_Copy.begin() +
                    std::ptrdiff_t((dump.Next_Slot - 1) * record_size));
    dump.Next_Slot += n;
    remaining -= n;
    address += uint32_t(n * record_size);
  }
}

void Write_Trace_File(const Dump_State &dump, int64_t records) {
  const std::string name =
      Run_Options.Trace_File_Name.value_or(Default_Trace_File);
  Owned_Descriptor file(
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (!file.Is_Open())
    throw WRITE_TRACE_BUFFER_ERROR();
  const std::size_t record_size = std::size_t(Trace_Config.Record_Size);
  // The marker goes first: byte 0 is Runtime_Event, byte 1 is Trace_Buffer_Overflow when the
  // record has room for it, and the rest are zero.
  if (Overflow_Marked()) {
    std::vector<uint8_t> marker(record_size, 0);
    marker[0] = Runtime_Event;
    if (record_size > 1)
      marker[1] = Trace_Buffer_Overflow;
    if (Write_All(file.Get(), marker.data(), marker.size()) != 0)
      throw WRITE_TRACE_BUFFER_ERROR();
  }
  // The records go out in pieces of at most Largest_File_Write bytes.
  if (Write_All(file.Get(), dump.Event_Copy.data(),
                record_size * std::size_t(records), Largest_File_Write) != 0)
    throw WRITE_TRACE_BUFFER_ERROR();
  file.Close();
}

std::string Right_Aligned_11(int32_t value) {
  char text[16];
  // Eleven columns hold any int32_t, sign included.
  std::snprintf(text, sizeof text, "%11d", int(value));
  return text;
}

} // namespace

void Read_Trace_Config() {
  // Each read can raise BAD_TRACE_TARGET_READ; Dump_Trace catches every exception from here and
  // returns.
  Trace_Config.Wrap_Around = Read_Flag(Trace_Symbols[WRAP_AROUND]);
  Trace_Config.Log_Overflowed = Read_Flag(Trace_Symbols[LOG_OVERFLOWED]);
  Trace_Config.Buffer_Size =
      int32_t(Read_Word(Trace_Symbols[EVENT_BUFFER_SIZE]));
  Trace_Config.Buffer_Index =
      int32_t(Read_Word(Trace_Symbols[EVENT_BUFFER_INDEX]));
  Trace_Config.Buffer_Address = Read_Word(Trace_Symbols[EVENT_BUFFER]);
  Trace_Config.Record_Size =
      int32_t(Read_Word(Trace_Symbols[EVENT_RECORD_SIZE]));
}

void Dump_Trace() {
  const bool verbose = Run_Options.Verbose;
  if (Run_Options.Load_Only)
    return;
  try {
    Read_Trace_Config();
  } catch (...) {
    if (verbose)
      Console_Output::Put_Line("Problem reading trace configuration");
    return;
  }
  const Trace_Config_Record &config = Trace_Config;
  // Requiring a record to fit the 496-byte buffer keeps Records_Per_Read at 1 or more.
  if (config.Record_Size > int32_t(Transfer_Buffer_Size)) {
    Console_Output::Put_Line("Internal Software Error: target buffer too small "
                             "to read trace buffer");
    return;
  }
  // A record needs at least one byte; a negative size is no better than 0.
  if (config.Record_Size <= 0) {
    Console_Output::Put_Line("Failure to access trace buffers.");
    Console_Output::Put_Line("Event_buffer_size = " +
                             Right_Aligned_11(config.Buffer_Size));
    return;
  }
  if (config.Buffer_Size < 0 || config.Buffer_Size > Largest_Buffer_Size) {
    Console_Output::Put_Line(
        "Trace buffer size of" + Decimal_Image(config.Buffer_Size) +
        " records is outside 0 .. " + std::to_string(Largest_Buffer_Size) +
        "; trace not read");
    return;
  }

  Dump_State dump;
  dump.Event_Copy.resize(std::size_t(config.Buffer_Size) *
                         std::size_t(config.Record_Size));
  // For example, 496 / 24 gives 20 records per target read.
  dump.Records_Per_Read = int32_t(Transfer_Buffer_Size) / config.Record_Size;
  if (verbose)
    Console_Output::Put("Reading trace buffer: ");
  const int64_t index = config.Buffer_Index;
  // Buffer_Index is the next free record, so an unwrapped buffer holds index - 1 records.
  int64_t records = index - 1;
  // After wrapping, the oldest records run from index to the end. With Buffer_Size 100 and index
  // 30, records 30..100 fill slots 1..71 and records 1..29 then fill slots 72..100.
  if (Overflow_Marked()) {
    Read_Events(dump, index, int64_t(config.Buffer_Size) - index + 1);
    records = config.Buffer_Size;
  }
  if (index > 1)
    Read_Events(dump, 1, index - 1);
  if (verbose)
    Console_Output::Put_Line("");
  // With no records no trace file is opened, so an existing one keeps its contents.
  if (records > 0)
    Write_Trace_File(dump, records);
  else if (verbose)
    Console_Output::Put_Line("No events logged");
}

} // namespace Host_Trace
