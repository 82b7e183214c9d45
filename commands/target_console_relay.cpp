// The relay between the host's standard input and output and the running
// program's console: input requests, output requests, terminal-mode and
// flush requests.
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "commands/target_console.h"
#include "common/console_output.h"
#include "common/project_error.h"
#include "common/shared_state.h"

namespace Target_Console {

namespace {

constexpr int Standard_Input = 0;
constexpr int Standard_Output = 1;
// The descriptor sets of the waits cover descriptors 0 to 30 only.
constexpr int Highest_Wait_Descriptor = 30;
// The start value of Target_Socket: no console connection was made.
constexpr int32_t No_Console_Connection = 0;

constexpr std::size_t Relay_Buffer_Bytes = 1024;
constexpr std::size_t Input_Buffer_Bytes = 256;
constexpr int Input_Delivery_Attempts = 12;
// Output cycles without data before the target layer is asked.
constexpr int Cycles_Before_Asking = 3;

constexpr auto Console_Wait = std::chrono::seconds(5);
constexpr auto Input_Poll = std::chrono::microseconds(10);
constexpr auto Input_Wait = std::chrono::seconds(30);
constexpr auto Unanswered_Flush_Pause = std::chrono::milliseconds(50);
// How often a wait for input that has ended looks for an interrupt.
constexpr auto Ended_Input_Pause = std::chrono::milliseconds(50);

using Relay_Buffer = std::array<uint8_t, Relay_Buffer_Bytes>;

Relay_Buffer Read_Buffer{};
Relay_Buffer Pending_Buffer{};
int32_t Pending_Count = 0;
// 1-based position, in the buffer being flushed, of the first byte that
// Flush_Output writes or keeps.
int32_t Keep_Position = 0;
int32_t Output_Handle = 0;

// Offset and length of a stretch of a relay buffer; outside it is a range
// error, never a stray access.
std::size_t Checked_Offset(int32_t first_position, int32_t length) {
  if (first_position < 1 || length < 0 ||
      static_cast<std::size_t>(first_position - 1) +
              static_cast<std::size_t>(length) >
          Relay_Buffer_Bytes)
    throw Constraint_Error("console relay buffer range");
  return static_cast<std::size_t>(first_position - 1);
}

void Write_Out(const uint8_t *bytes, int32_t length) {
  if (length > 0)
    Console_Output::Put(std::string_view(reinterpret_cast<const char *>(bytes),
                                         static_cast<std::size_t>(length)));
}

// One select for reading on one descriptor; its result.
int Wait_Readable(int descriptor, std::chrono::microseconds timeout) {
  if (descriptor < 0 || descriptor > Highest_Wait_Descriptor)
    throw Constraint_Error("descriptor outside the wait sets");
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(descriptor, &readable);
  struct timeval limit {};
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000000);
  limit.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000000);
  return ::select(descriptor + 1, &readable, nullptr, nullptr, &limit);
}

void Note_Interrupt_Reason(int select_result) {
  Shared_State.Interrupt_Reason =
      select_result == 1 ? CONTINUE : PROCESS_SAVED_EVENT;
}

// Standard input gave its end of file and is not a terminal: it is neither
// waited on nor read again, as it would only be found readable at once and
// give nothing. (A terminal's end of file is one typed Ctrl-D; input can
// follow it.)
bool Input_Ended = false;

// Reads up to length bytes of standard input; count gets how many when that
// is more than 0.
void Read_Stdin(uint8_t *buffer, std::size_t length, int32_t &count) {
  const ssize_t got = ::read(Standard_Input, buffer, length);
  if (got > 0)
    count = static_cast<int32_t>(got);
  else if (got == 0 && ::isatty(Standard_Input) != 1)
    Input_Ended = true;
}

// An ended input counts as an input found readable at its end.
void Note_Input_Ended() {
  if (Shared_State.Interrupt_Pending)
    Shared_State.Interrupt_Reason = CONTINUE;
}

void Poll_Stdin(uint8_t *buffer, int32_t &count) {
  if (Input_Ended) {
    Note_Input_Ended();
    return;
  }
  const int ready = Wait_Readable(Standard_Input, Input_Poll);
  if (Shared_State.Interrupt_Pending)
    Note_Interrupt_Reason(ready);
  if (ready >= 1)
    Read_Stdin(buffer, Input_Buffer_Bytes, count);
}

// Waits for input until some comes or an interrupt is pending. Input that
// has ended will bring nothing more: then only the interrupt is waited for.
void Wait_Stdin(uint8_t *buffer, int32_t &count) {
  for (;;) {
    if (Input_Ended) {
      if (Shared_State.Interrupt_Pending) {
        Note_Input_Ended();
        return;
      }
      std::this_thread::sleep_for(Ended_Input_Pause);
      continue;
    }
    const int ready = Wait_Readable(Standard_Input, Input_Wait);
    if (Shared_State.Interrupt_Pending)
      Note_Interrupt_Reason(ready);
    if (ready >= 1) {
      Read_Stdin(buffer, 1, count);
      return;
    }
    if (Shared_State.Interrupt_Pending)
      return;
  }
}

// While no console connection was made, Target_Socket still names standard
// input, which is never the program's console: it is not waited on.
int Wait_Target_Output() {
  if (Target_Socket == No_Console_Connection)
    return 0;
  return Wait_Readable(Target_Socket, Console_Wait);
}

int32_t Read_Target_Output(uint8_t *buffer, std::size_t length) {
  if (Target_Socket == No_Console_Connection)
    return 0;
  return static_cast<int32_t>(::read(Target_Socket, buffer, length));
}

// One byte of input to the program's console connection, tried again while
// it fails; false when the last attempt was made without success.
bool Deliver_Input_Byte(uint8_t byte) {
  if (Target_Socket == No_Console_Connection)
    return false;
  for (int attempt = 1; attempt <= Input_Delivery_Attempts; ++attempt)
    if (::write(Target_Socket, &byte, 1) != -1 &&
        attempt < Input_Delivery_Attempts)
      return true;
  return false;
}

// Mode 0 writes what the target layer lets through and keeps the rest at the
// front of Pending_Buffer; any other mode only asks and reports a surplus.
// Kept bytes are moved to the front even when the target layer fails, so
// that nothing held is lost.
void Flush_Output(int32_t &count, int32_t mode, const Relay_Buffer &source,
                  int32_t &status) {
  int32_t remaining = count;
  if (!Shared_State.Interrupt_Pending)
    status =
        Target_Cmds::Io_Read(Output_Handle, mode, remaining, Program_Task_Id);
  else
    status = 0;
  if (mode != 0) {
    if (status == 0 && remaining > 0)
      Target_Cmds::Put_Line("=> flushing output and extra bytes left ");
    return;
  }
  if (status == 0 && remaining < count) {
    const int32_t released = count - std::max(remaining, 0);
    Write_Out(source.data() + Checked_Offset(Keep_Position, released),
              released);
    Keep_Position += released;
    count -= released;
  }
  if (count > 0) {
    const std::size_t from = Checked_Offset(Keep_Position, count);
    std::memmove(Pending_Buffer.data(), source.data() + from,
                 static_cast<std::size_t>(count));
    Keep_Position = 1;
  }
}

} // namespace

void Standard_Input_Replaced() { Input_Ended = false; }

void Service_Read_Request(int32_t &status) {
  std::array<uint8_t, Input_Buffer_Bytes> input{};
  int32_t count = 0;
  if (Use_Vio_Input)
    Poll_Stdin(input.data(), count);
  else
    Wait_Stdin(input.data(), count);
  if (count <= 0)
    return;
  if (Use_Vio_Input)
    Target_Cmds::Send_Input(
        std::string(reinterpret_cast<const char *>(input.data()),
                    static_cast<std::size_t>(count)));
  else if (!Deliver_Input_Byte(input[0]))
    Target_Cmds::Put_Line("Error writing input to target");
  status = Target_Cmds::Io_Write(Program_Task_Id);
}

// A request for C bytes writes all C, over as many reads of the connection as
// it takes; a negative count asks for nothing.
//
// A cycle without data is a wait that timed out or failed, or a read that
// brought nothing (a connection at end of file). From the third such chance
// since the request began or since the last pause, every cycle without data
// ends the request when an interrupt is pending and otherwise asks the
// target layer, so the relay never polls on its own for ever.
void Service_Write_Request(int32_t count, int32_t &status) {
  status = 0;
  const int32_t asked = std::max<int32_t>(count, 0);
  if (Pending_Count >= asked) {
    Write_Out(Pending_Buffer.data(), asked);
    Pending_Count -= asked;
    if (Pending_Count > 0) {
      Keep_Position = asked + 1;
      Flush_Output(Pending_Count, 0, Pending_Buffer, status);
    }
    return;
  }
  Write_Out(Pending_Buffer.data(), Pending_Count);
  int32_t expected = asked - Pending_Count;
  Pending_Count = 0;
  int cycles = 0;
  int32_t reported = 0;
  for (;;) {
    ++cycles;
    int32_t got = 0;
    if (Wait_Target_Output() >= 1)
      got = Read_Target_Output(Read_Buffer.data(), Read_Buffer.size());
    if (got >= expected) {
      Pending_Count += got - expected;
      Write_Out(Read_Buffer.data(), expected);
      Keep_Position = expected + 1;
      expected = 0;
    } else if (got > 0) {
      Write_Out(Read_Buffer.data(), got);
      expected -= got;
      Keep_Position = got + 1;
    } else if (cycles >= Cycles_Before_Asking) {
      if (Shared_State.Interrupt_Pending) {
        Shared_State.Interrupt_Reason = PROCESS_SAVED_EVENT;
        return;
      }
      status = Target_Cmds::Io_Flush(Program_Task_Id, reported);
      if (reported > 0) {
        expected -= reported;
      } else {
        std::this_thread::sleep_for(Unanswered_Flush_Pause);
        cycles = 0;
      }
    }
    if (Pending_Count > 0) {
      Flush_Output(Pending_Count, 0, Read_Buffer, status);
      if (status != 0) {
        if (!Shared_State.Interrupt_Pending)
          return;
        status = 0;
      }
    }
    if (expected <= 0 || Pending_Count > 0)
      return;
  }
}

void Service_Ioctl(int32_t /*request*/, int32_t &status) {
  status = 0;
  if (::isatty(Standard_Input) == 1 && ::isatty(Standard_Output) == 1)
    Setup_Terminal();
  if (Pending_Count > 0) {
    Flush_Output(Pending_Count, 0, Pending_Buffer, status);
    if (status != 0 && Shared_State.Interrupt_Pending)
      status = 0;
  }
}

void Service_Ioctl_Flush(int32_t count, int32_t &status) {
  status = 0;
  if (count != 0) {
    int32_t copy = count;
    Flush_Output(copy, 1, Pending_Buffer, status);
  }
}

} // namespace Target_Console
