// HOST_XRCOV: moves product data between host values or host files and named
// data areas of the program on the target. ORVO_PRODUCT_EXE_WRITE lists what
// each download writes into the program, ORVO_PRODUCT_EXE_READ the areas read
// back into host files after a run; both are lists of NAME:VALUE pairs
// separated by ':'. A value that begins with a decimal digit is a number
// (an Ada integer literal), any other value names a host file.
//
// A data area NAME comes with NAME__MAX (its width or capacity in bytes) and
// NAME__SIZE (the bytes in use), 32-bit integers in target byte order.
// Every target access goes through Target_Cmds and through Transfer_Buffer,
// at most 496 bytes at a time. The messages speak of "Coverage". Everything
// runs on the main thread; the package state is one plain instance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/project_error.h"

namespace Host_Xrcov {

// A target read failed (after Read_Target printed its line).
ORVO_ERROR_KIND(HOST_XRCOV, BAD_COV_TARGET_READ);
// A target write failed (the command layer printed its report).
ORVO_ERROR_KIND(HOST_XRCOV, BAD_COV_TARGET_WRITE);
// Abandon the current transfer.
ORVO_ERROR_KIND(HOST_XRCOV, DO_NOT_PROCEED);

enum class Transfer_Direction : uint8_t { FROM_TARGET = 0, TO_TARGET = 1 };

constexpr std::size_t Transfer_Buffer_Size = 496;

// Largest NAME__SIZE that a READ area may give: bigger values are reported
// and not followed.
constexpr int32_t Largest_Read_Area = 16 * 1024 * 1024;

// ----------------------------------------------------------- package state --

// The lists are only examined; nothing is written to the target.
extern bool Dry_Run;
// Show_Progress prints its lines.
extern bool Transfer_Verbose;
// Report_Error prints; cleared for good by the first fatal report.
extern bool Reports_On;
// 1-based position in the list text where Next_Token starts.
extern std::size_t Scan_Position;
// The staging area of every target read and write of the package.
extern std::array<uint8_t, Transfer_Buffer_Size> Transfer_Buffer;

// Puts the package state back to its values at program start.
void Reset_State_For_Tests();

// ------------------------------------------------------------------ helpers --

// The next ':'-separated token of Value from Scan_Position on (empty once
// the text is used up); moves Scan_Position past it.
std::string Next_Token(const std::string &value);
// The target value of the symbol, 0 when the program has none.
uint32_t Symbol_Address(const std::string &name);
// Count (1 .. 496) bytes of target memory into the start of Transfer_Buffer.
// A failed read prints "kelvo: BAD_COV_TARGET_READ ", the address and the
// count, and raises BAD_COV_TARGET_READ.
void Read_Target(uint32_t address, int32_t count);
// The first Count (0 .. 496) bytes of Transfer_Buffer to the target; raises
// BAD_COV_TARGET_WRITE on failure.
void Write_Target(uint32_t address, int32_t count);
// "downloading NAME" or "uploading NAME" and the address range, when
// Transfer_Verbose.
void Show_Progress(Transfer_Direction direction, const std::string &name,
                   uint32_t address, int32_t length);

// ------------------------------------------------ reports and target writes --

// Count bytes of Bytes to the target through Transfer_Buffer. A count
// outside 0 .. 496 is refused with Constraint_Error before anything is
// copied. Any exception is announced as "<NAME> raised in
// write_target_symbol_value" and passed on.
void write_target_symbol_value(uint32_t address, int32_t count,
                               const uint8_t *bytes);
// "error (Coverage):  " and the message while Reports_On; a fatal report
// then clears Reports_On and raises D_Env::EXIT_DAEMON_QUIETLY. Silent
// while Reports_On is false.
void Report_Error(const std::string &message, bool fatal);
// "warning (Coverage):  " and the message, always.
void Report_Warning(const std::string &message);
// One '.' (with -v) every third call, starting with the first.
void Progress_Dot(int &counter);

// ------------------------------------------------------------- transfers --

// Whether the number fits an area of Width bytes.
bool Fits_In(int32_t value, int32_t width);
// One walk over the list in the environment variable.
void Process_Env_Var(const std::string &variable, Transfer_Direction direction,
                     const std::string &program_file);
// The program's text, data and bss bases into __TEXT_START__,
// __DATA_START__ and __BSS_START__ where it has them.
void Write_Segment_Starts(const std::string &program_file);
// A host file into the area Name (its NAME__MAX capacity, its NAME__SIZE).
void process_input_file(const std::string &file, const std::string &name);
// The used part of the area Name into a host file.
void process_output_file(const std::string &file, const std::string &name);

// After a download: checks both lists, then writes the WRITE list into the
// program; sets Shared_State.Exe_Data_Written (false when anything fails,
// and the exception passes on).
void Download_Data(const std::string &program_file);
// After a run: reads the READ list's areas back into their host files.
void Upload_Data();

} // namespace Host_Xrcov
