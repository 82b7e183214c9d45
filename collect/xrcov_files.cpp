// Host files into target areas and target areas into host files, in chunks
// of 496 bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "collect/errno_names.h"
#include "collect/host_xrcov.h"
#include "collect/xrcov_internal.h"
#include "common/d_env.h"
#include "common/decimal_image.h"
#include "common/owned_descriptor.h"
#include "common/run_options.h"
#include "common/target_conversions.h"
#include "common/write_all.h"

namespace Host_Xrcov {

namespace {

// Chunk_Size is the buffer size as a signed count, so it can be mixed with the int32_t sizes and
// offsets below without casts.
constexpr int32_t Chunk_Size = int32_t(Transfer_Buffer_Size);

// One chunk of file data on its way to or from the target.
std::array<uint8_t, Transfer_Buffer_Size> Chunk_Buffer{};

// The line is printed only when transfer messages are on; total is the number of bytes actually
// moved.
void End_Of_File_Line(int64_t total) {
  if (Run_Options.Transfer_Messages)
    Console_Output::Put_Line("End of file reached after " +
                             Decimal_Image(total) + " bytes");
}

void Stat_Failure_Line(const std::string &file, const std::string &rest) {
  Console_Output::Put_Line("kelvo: error during stat of file " + file +
                           " - proceeding with caution..." + rest);
}

// Sizes beyond the int32_t range become its maximum rather than wrapping negative, so a huge file
// still fails the capacity check.
int32_t Size_Of(const struct stat &st) {
  return int32_t(
      std::min<off_t>(st.st_size, std::numeric_limits<int32_t>::max()));
}

// The input file is opened before it is measured, so that the size belongs
// to what is then read; a FIFO must not block the open.
void Input_Transfer(const std::string &file, const std::string &name) {
  Owned_Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK));
  // errno is saved at once because the stat and printing calls that follow may overwrite it, and
  // it is reported only later.
  const int open_error = fd.Is_Open() ? 0 : errno;
  struct stat st {};
  // When the open failed, a stat by path still lets the size warnings come before the open error
  // is reported.
  const bool measured = fd.Is_Open() ? ::fstat(fd.Get(), &st) == 0
                                     : ::stat(file.c_str(), &st) == 0;
  int32_t size = 0;
  // A failed stat, a file that is not regular, and an empty file all leave size at 0 and end at
  // the zero-length warning.
  if (!measured) {
    Stat_Failure_Line(file, "");
  } else if (!S_ISREG(st.st_mode)) {
    Console_Output::Put_Line("kelvo: Warning input file " + file +
                             " is not a regular file");
  } else {
    size = Size_Of(st);
  }
  if (size <= 0) {
    Console_Output::Put_Line("kelvo: Warning input file length of zero!");
    return;
  }

  // Symbol_Address yields 0 for an absent symbol, which here only warns and skips this pair.
  uint32_t address = Symbol_Address(name);
  if (address == 0) {
    Console_Output::Put_Line("kelvo: Warning, symbol " + name + "not found ");
    return;
  }
  // A missing NAME__MAX, unlike a missing NAME, ends the daemon quietly.
  const uint32_t max_address = Symbol_Address(name + "__MAX");
  if (max_address == 0)
    throw D_Env::EXIT_DAEMON_QUIETLY();
  // Read_Target fills Transfer_Buffer, and Load_Word converts its first 4 bytes from target byte
  // order.
  Read_Target(max_address, 4);
  const int32_t capacity =
      int32_t(Target_Conversions::Load_Word(Transfer_Buffer.data()));
  // In the dry pass the symbols are only checked, so a file that won't fit is reported only in the
  // real pass.
  if (Dry_Run)
    return;

  // Report_Error throws only while reports are on, which is why a return follows it.
  if (size > capacity) {
    Report_Error("Data for " + name +
                     " won't fit\r\ninput size     : " + Decimal_Image(size) +
                     " bytes \r\ndata area size : " + Decimal_Image(capacity) +
                     " bytes",
                 true);
    return;
  }
  // A failed open is reported only after the symbols and capacity have been checked.
  if (!fd.Is_Open()) {
    Stat_Failure_Line(file, "Error in open - errno is " +
                                Errno_Names::Name(open_error));
    return;
  }

  Show_Progress(Transfer_Direction::TO_TARGET, name, address, size);
  // Never more than the size measured (at most the capacity) is sent, even
  // when the file has grown since.
  int32_t total = 0;
  // For size 1000, the chunks are 496, 496 and 8; the short last chunk ends the loop. For size
  // 992, a third pass has wanted 0, so got stays 0, which ends the loop with an empty write.
  for (bool finished = false; !finished;) {
    const int32_t wanted = std::min(Chunk_Size, size - total);
    ssize_t got = 0;
    if (wanted > 0) {
      // A read interrupted by a signal is retried instead of being reported as an error.
      do
        got = ::read(fd.Get(), Chunk_Buffer.data(), std::size_t(wanted));
      while (got < 0 && errno == EINTR);
    }
    if (got < 0) {
      const int error = errno;
      Report_Error("Error in read of " + file + " - errno is " +
                       Errno_Names::Name(error),
                   true);
      return;
    }
    total += int32_t(got);
    // Any chunk shorter than a full buffer ends the transfer, and total then holds what actually
    // arrived.
    if (got < Chunk_Size) {
      finished = true;
      End_Of_File_Line(total);
    }
    // The chunk is written even when it is short or empty, and address moves on by what was read.
    write_target_symbol_value(address, int32_t(got), Chunk_Buffer.data());
    address += uint32_t(got);
  }
  fd.Close();

  // NAME__SIZE receives the bytes actually read, which is less than the measured size if the file
  // shrank.
  const uint32_t size_address = Symbol_Address(name + "__SIZE");
  if (size_address == 0) {
    Console_Output::Put_Line("kelvo: Warning, symbol " + name + "__SIZE" +
                             "not found ");
    return;
  }
  std::array<uint8_t, 4> size_word{};
  Target_Conversions::Store_Word(size_word.data(), uint32_t(total));
  write_target_symbol_value(size_address, 4, size_word.data());
}

void Output_Transfer(const std::string &file, const std::string &name) {
  // A missing area symbol skips this pair without any message.
  uint32_t address = Symbol_Address(name);
  if (address == 0)
    return;
  const uint32_t size_address = Symbol_Address(name + "__SIZE");
  if (size_address == 0)
    throw D_Env::EXIT_DAEMON_QUIETLY();
  // A failed read of the size word prints a notice and skips the file before it is created.
  try {
    Read_Target(size_address, 4);
  } catch (const BAD_COV_TARGET_READ &) {
    Console_Output::Put(" Ignored, Symbol " + name + "__SIZE" +
                        " not found in executable ");
    return;
  }
  const int32_t size =
      int32_t(Target_Conversions::Load_Word(Transfer_Buffer.data()));
  // The limit is checked only in the real pass.
  if (!Dry_Run && size > Largest_Read_Area) {
    Report_Error("Size (" + Decimal_Image(size) + ") of " + name +
                     " is above the limit of" +
                     Decimal_Image(Largest_Read_Area) + " bytes.",
                 true);
    return;
  }

  // The file is created or emptied even in the dry pass, and an open failure stops either pass
  // with DO_NOT_PROCEED.
  Owned_Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (!fd.Is_Open()) {
    const int error = errno;
    Console_Output::Put_Line("Error in open - errno is " +
                             Errno_Names::Name(error));
    throw DO_NOT_PROCEED();
  }
  if (Dry_Run)
    return;

  Show_Progress(Transfer_Direction::FROM_TARGET, name, address, size);
  int32_t offset = 0;
  // For size 1000, the chunks are 496, 496 and 8. A size of zero or less leaves the file empty and
  // prints no end line.
  for (int32_t remaining = size; remaining > 0;) {
    const int32_t chunk = std::min(remaining, Chunk_Size);
    try {
      // A failed target read stops the loop and keeps the chunks already written to the file.
      Read_Target(address, chunk);
    } catch (const BAD_COV_TARGET_READ &) {
      Console_Output::Put(" Ignored, Symbol " + name +
                          " not found in executable ");
      break;
    }
    std::copy_n(Transfer_Buffer.begin(), chunk, Chunk_Buffer.begin());
    offset += chunk;
    remaining -= chunk;
    // Write_All returns 0 on success, or else an errno value, which is reported by name.
    if (const int error =
            Write_All(fd.Get(), Chunk_Buffer.data(), std::size_t(chunk))) {
      Report_Error("Error in write of " + file + " - errno is " +
                       Errno_Names::Name(error),
                   true);
      return;
    }
    // The end line is printed only after the last chunk has been written.
    if (remaining <= 0)
      End_Of_File_Line(offset);
    address += uint32_t(chunk);
  }
}

} // namespace

// Announced prints the name of any exception together with the operation, then passes the
// exception on.
void process_input_file(const std::string &file, const std::string &name) {
  Announced("process_input_file", [&] { Input_Transfer(file, name); });
}

void process_output_file(const std::string &file, const std::string &name) {
  Announced("process_output_file", [&] { Output_Transfer(file, name); });
}

} // namespace Host_Xrcov
