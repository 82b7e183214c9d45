/*
 * Drives profiling of a program on the target. Start_Profiling looks up the program's PROFILE_
 * variables through Target_Cmds, writes the code range when enabling, and sets the enable byte.
 * Write_Mon_Out later reads the counter header and the counters and writes them to mon.out behind
 * a 16-byte header. The two share file-scope state: Symbols holds the variable addresses,
 * Symbols_Found gates the dump, and the PC_, Counts_, Bytes_Per_Count and Frequency globals carry
 * values between steps. Each read and write of target memory is staged through Profile_Buffer.
 */
#include "collect/host_prof.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "commands/target_cmds.h"
#include "common/console_output.h"
#include "common/decimal_image.h"
#include "common/owned_descriptor.h"
#include "common/run_options.h"
#include "common/target_conversions.h"
#include "common/write_all.h"

namespace Host_Prof {

namespace {

constexpr std::size_t Buffer_Size = 496;
// Counters are 2 bytes each, so one 496-byte read carries 248 counters.
constexpr int32_t Counters_Per_Read = int32_t(Buffer_Size / 2);
// Marks a PROFILE_FREQUENCY that was not found; Read_Profile_Header then reports a frequency of 0.
constexpr uint32_t Absent = 0xFFFFFFFF;
constexpr const char *Mon_Out = "mon.out";

struct Profile_Symbols {
  uint32_t Enabled = 0;
  uint32_t Pc_Start = 0;
  uint32_t Pc_End = 0;
  uint32_t Counts_Base = 0;
  uint32_t Counts_Size = 0;
  uint32_t Bytes_Per_Count = 0;
  uint32_t Frequency = Absent;
};

// Set before any lookup, so a first call that fails still blocks every later call.
bool Profiling_Started = false;
// Every required symbol was found by the acting Start_Profiling.
bool Symbols_Found = false;
Profile_Symbols Symbols;
uint32_t PC_Start = 0;
uint32_t PC_End = 0;
uint32_t Counts_Base = 0;
int32_t Counts_Size = 0;
int32_t Bytes_Per_Count = 0;
int32_t Frequency = 0;
std::array<uint8_t, Buffer_Size> Profile_Buffer{};

uint32_t Find_Symbol(const char *name) {
  uint32_t value = 0;
  if (Target_Cmds::Get_Symbol(name, value) != 0)
    throw MISSING_PROFILE_SYMBOLS();
  return value;
}

void Find_Profile_Symbols() {
  Symbols.Enabled = Find_Symbol("PROFILE_ENABLED");
  Symbols.Pc_Start = Find_Symbol("PROFILE_PC_START");
  Symbols.Pc_End = Find_Symbol("PROFILE_PC_END");
  Symbols.Counts_Base = Find_Symbol("PROFILE_COUNTS_BASE");
  Symbols.Counts_Size = Find_Symbol("PROFILE_COUNTS_SIZE");
  Symbols.Bytes_Per_Count = Find_Symbol("PROFILE_BYTES_PER_COUNT");
  // Only the frequency is optional; a missing one among the other six ends the search with
  // MISSING_PROFILE_SYMBOLS.
  try {
    Symbols.Frequency = Find_Symbol("PROFILE_FREQUENCY");
  } catch (const MISSING_PROFILE_SYMBOLS &) {
    Symbols.Frequency = Absent;
  }
}

void Write_Target(uint32_t address, int32_t count) {
  if (Target_Cmds::Write_Memory(address, count, Profile_Buffer.data()) != 0)
    throw BAD_PROFILE_TARGET_WRITE();
}

void Read_Target(uint32_t address, int32_t count) {
  int32_t got = count;
  // got goes in as the count asked for and comes back as the count delivered; a short read fails
  // just like a failed call.
  if (Target_Cmds::Read_Memory(address, got, Profile_Buffer.data()) != 0 ||
      got != count)
    throw BAD_PROFILE_TARGET_READ();
}

uint32_t Read_Word(uint32_t address) {
  Read_Target(address, 4);
  return Target_Conversions::Load_Word(Profile_Buffer.data());
}

void Write_Word(uint32_t address, uint32_t value) {
  Target_Conversions::Store_Word(Profile_Buffer.data(), value);
  Write_Target(address, 4);
}

void Read_Profile_Header() {
  Counts_Base = Read_Word(Symbols.Counts_Base);
  Counts_Size = int32_t(Read_Word(Symbols.Counts_Size));
  Bytes_Per_Count = int32_t(Read_Word(Symbols.Bytes_Per_Count));
  Frequency =
      Symbols.Frequency == Absent ? 0 : int32_t(Read_Word(Symbols.Frequency));
  // Checked before the length is multiplied and before the image is allocated, so a huge count is
  // reported instead of being read.
  if (Counts_Size > Largest_Counts_Size) {
    Console_Output::Put_Line(
        "PROFILE_COUNTS_SIZE of" + Decimal_Image(Counts_Size) +
        " counters is above the limit of" + Decimal_Image(Largest_Counts_Size) +
        "; mon.out not written");
    throw Constraint_Error("PROFILE_COUNTS_SIZE above the limit");
  }
  // Computed in int64_t so the product cannot wrap. A negative Bytes_Per_Count or Counts_Size
  // gives a negative result and is refused. PC_End then lies length bytes past PC_Start.
  const int64_t length = int64_t(Counts_Size) * Bytes_Per_Count;
  if (Counts_Size < 0 || length < 0 ||
      length > std::numeric_limits<int32_t>::max())
    throw Constraint_Error("profile counts do not describe a code range");
  PC_End = PC_Start + uint32_t(length);
}

// The counters, converted to host order, into Counters (2 bytes each).
void Read_Counts(uint8_t *counters) {
  const bool verbose = Run_Options.Verbose;
  uint32_t address = Counts_Base;
  int32_t remaining = Counts_Size;
  int dots = 0;
  if (verbose)
    Console_Output::Put_Line("reading profile counts");
  for (;;) {
    // The first pass prints a dot and each dot is followed by two silent passes. For 600 counters:
    // pass 1 prints a dot and reads 248, pass 2 reads 248, pass 3 reads 104, and pass 4 prints a
    // dot and ends the line.
    if (dots == 0) {
      if (verbose)
        Console_Output::Put(".");
      dots = 2;
    } else {
      --dots;
    }
    if (remaining <= 0) {
      if (verbose)
        Console_Output::Put_Line("");
      return;
    }
    const int32_t chunk = std::min(remaining, Counters_Per_Read);
    // 2 * chunk is never more than 496, the size of Profile_Buffer.
    Read_Target(address, 2 * chunk);
    for (int32_t i = 0; i < chunk; ++i) {
      const uint16_t count =
          Target_Conversions::Load_Half(Profile_Buffer.data() + 2 * i);
      // The counter is stored in host order, matching the header words that Put_Host_Word writes.
      std::memcpy(counters, &count, 2);
      counters += 2;
    }
    remaining -= chunk;
    address += uint32_t(2 * chunk);
  }
}

void Put_Host_Word(std::vector<uint8_t> &image, std::size_t offset,
                   int32_t value) {
  // Stores the word in host byte order; memcpy allows any offset.
  std::memcpy(image.data() + offset, &value, 4);
}

[[noreturn]] void File_Failure(int error) {
  throw std::system_error(error, std::generic_category(), Mon_Out);
}

// An old "mon.out" goes; none at all is fine.
void Remove_Old_File() {
  // Opens the file only to learn whether it exists. ENOENT means there is nothing to remove; any
  // other error raises std::system_error.
  Owned_Descriptor old(::open(Mon_Out, O_RDONLY));
  if (!old.Is_Open()) {
    if (errno == ENOENT)
      return;
    File_Failure(errno);
  }
  old.Close();
  if (::unlink(Mon_Out) != 0)
    File_Failure(errno);
}

void Write_File(const std::vector<uint8_t> &image) {
  Owned_Descriptor file(::open(Mon_Out, O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (!file.Is_Open())
    File_Failure(errno);
  // A nonzero result from Write_All is taken as the error number for the exception.
  if (const int error = Write_All(file.Get(), image.data(), image.size()))
    File_Failure(error);
  if (!file.Close())
    File_Failure(errno);
}

} // namespace

void Reset_State_For_Tests() {
  Profiling_Started = false;
  Symbols_Found = false;
  Symbols = Profile_Symbols();
  PC_Start = PC_End = Counts_Base = 0;
  Counts_Size = Bytes_Per_Count = Frequency = 0;
  Profile_Buffer.fill(0);
}

void Start_Profiling(const std::string &file, bool enable) {
  // Second and later calls return at once, whatever they ask for.
  if (Profiling_Started)
    return;
  Profiling_Started = true;
  try {
    Find_Profile_Symbols();
  } catch (const MISSING_PROFILE_SYMBOLS &) {
    // With enable false, a program not linked for profiling is passed over silently; with enable
    // true the exception reaches the caller.
    if (enable)
      throw;
    return;
  }
  Symbols_Found = true;
  if (enable) {
    Target_Cmds::Reloc_Info info;
    // On failure two lines are printed and PROFILE_ENABLED is left unwritten. Symbols_Found is
    // already true, so Write_Mon_Out still reads the counters later.
    if (Target_Cmds::Get_Reloc_Info(file, info) != 0) {
      Console_Output::Put_Line(
          "Failed to obtain relocation information for file " + file);
      Console_Output::Put_Line("No profiling done.");
      return;
    }
    PC_Start = info.Text;
    PC_End = info.Text + info.Text_Size;
    Write_Word(Symbols.Pc_Start, PC_Start);
    Write_Word(Symbols.Pc_End, PC_End);
  }
  // One byte, 1 to enable or 0 to disable, is written to PROFILE_ENABLED.
  Profile_Buffer[0] = Target_Conversions::To_Target(uint8_t(enable ? 1 : 0));
  Write_Target(Symbols.Enabled, 1);
}

void Write_Mon_Out() {
  if (!Symbols_Found) {
    Console_Output::Put_Line(
        "No program was set up for profiling: mon.out not written");
    return;
  }
  Read_Profile_Header();
  // The 16-byte header takes eight 2-byte units. For 1000 counters, words is 1008, the image is
  // 2016 bytes, and the counters start at byte 16.
  const int32_t words = Counts_Size + 8;
  std::vector<uint8_t> image(2 * std::size_t(words));
  // The header holds four host-order words: 0, the code range length, the counter count and the
  // frequency.
  Put_Host_Word(image, 0, 0);
  Put_Host_Word(image, 4, int32_t(PC_End - PC_Start));
  Put_Host_Word(image, 8, words - 8);
  Put_Host_Word(image, 12, Frequency);
  Read_Counts(image.data() + 16);
  // The old file is removed only after every target read has succeeded, so a failed read leaves an
  // earlier mon.out in place.
  Remove_Old_File();
  Write_File(image);
  // Frees the target block that starts 16 bytes below the counters' base.
  Target_Cmds::Free_Memory(Counts_Base - 16);
}

} // namespace Host_Prof
