// Starting a downloaded program with its arguments, connecting its console,
// carrying the console relay's requests to the target, and stopping it.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/run_options.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

namespace {

// Slot 0 the entry routine, slot 1 always empty, slots 2 to Program_Argc - 1
// the stored arguments, slot Program_Argc the end marker.
constexpr int32_t Argv_Slots = 13;
constexpr int32_t First_Argument_Slot = 2;
// program_argc never passes 12, so slot 12 stays free for the end marker. That leaves 12 - 2 = 10
// stored arguments, the number the refusal message gives.
constexpr int32_t Argc_Limit = 12;

// Each slot owns its string, and an empty slot stands for a null argv entry.
std::array<std::unique_ptr<std::string>, Argv_Slots> program_argv;
// This is the next free slot and also the argc handed to vw_process_start.
int32_t program_argc = First_Argument_Slot;
// Slot 0 is filled from the entry name only while this is true. Later starts keep the first name
// until the arguments are reset.
bool entry_pending = true;

} // namespace

// With count 2, text "ab\0c\0" and field_length 5, pieces becomes "ab" and "c". With field_length
// 4, the second terminator lies outside the field, so the result is false.
bool Split_Arguments(int32_t count, const char *text, std::size_t field_length,
                     std::vector<std::string> &pieces) {
  pieces.clear();
  std::size_t position = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A null text is refused only when at least one string is asked for. Count 0 gives true with
    // no pieces.
    if (text == nullptr)
      return false;
    const std::size_t start = position;
    while (position < field_length && text[position] != '\0')
      ++position;
    if (position == field_length) {
      // Clearing here means a failed split never hands back the strings it found before the
      // failure.
      pieces.clear();
      return false;
    }
    pieces.emplace_back(text + start, position - start);
    ++position;
  }
  return true;
}

void Reset_Program_Arguments() {
  for (auto &slot : program_argv)
    slot.reset();
  program_argc = First_Argument_Slot;
  entry_pending = true;
}

int32_t Set_Program_Arguments(int32_t count, const char *text,
                              std::size_t field_length) {
  // A negative count clears the stored arguments. It also sets entry_pending, so the next start
  // writes slot 0 again.
  if (count < 0) {
    for (int32_t slot = First_Argument_Slot; slot < program_argc; ++slot)
      program_argv[slot].reset();
    program_argc = First_Argument_Slot;
    entry_pending = true;
    return 0;
  }
  // With four arguments stored (program_argc 6), a count of 7 exceeds 6 and is refused whole.
  // Nothing is stored.
  if (count > Argc_Limit - program_argc) {
    Put_Line("=> No more than 10 arguments allowed.");
    return -1;
  }
  std::vector<std::string> pieces;
  // When the split fails, nothing is stored and program_argc is unchanged.
  if (!Split_Arguments(count, text, field_length, pieces))
    return -1;
  for (std::string &piece : pieces)
    program_argv[program_argc++] =
        std::make_unique<std::string>(std::move(piece));
  return 0;
}

int32_t Start_Program(const std::string &entry_name, bool /*flag*/,
                      int32_t &task_id) {
  Forget_Saved_Event();
  if (entry_pending) {
    program_argv[0] = std::make_unique<std::string>(entry_name);
    entry_pending = false;
  }
  // Clearing this slot keeps the end-marker slot empty. The zeroed argv array then holds nullptr
  // at index program_argc.
  program_argv[program_argc].reset();
  std::array<const char *, Argv_Slots> argv{};
  for (int32_t slot = 0; slot < program_argc; ++slot)
    argv[slot] = program_argv[slot] ? program_argv[slot]->c_str() : nullptr;
  return Status_Of(Vw_Binding::vw_process_start(
      program_argc, argv.data(), &task_id, Run_Options.Stack_Size));
}

int32_t Get_Port_No(int32_t task, int32_t &port) {
  return Status_Of(Vw_Binding::vw_get_port_no(task, &port));
}

int32_t Connect_To_Socket(int32_t port, int32_t &socket) {
  constexpr int32_t No_Connection = 1;
  // Port 1 returns 0 at once and leaves both socket and Target_Socket untouched. Every other port
  // also returns 0, whatever the client call gave.
  if (port == No_Connection)
    return 0;
  Vw_Binding::vw_connect_to_socket(port, &socket);
  Target_Socket = socket;
  return 0;
}

int32_t Set_Io_Mode(int32_t word_a, int32_t word_b, int32_t task) {
  const int32_t output_is_tty = ::isatty(STDOUT_FILENO) == 1 ? 1 : 0;
  return Status_Of(
      Vw_Binding::vw_set_io_mode(word_a, word_b, task, output_is_tty));
}

int32_t Io_Read(int32_t &handle, int32_t mode, int32_t &remaining,
                int32_t task) {
  // mode is a local copy, so anything the client writes through its address does not reach the
  // caller.
  return Status_Of(Vw_Binding::vw_io_read(&handle, &mode, &remaining, task));
}

int32_t Io_Write(int32_t task) {
  return Status_Of(Vw_Binding::vw_io_write(task));
}

int32_t Io_Flush(int32_t task, int32_t &count) {
  return Status_Of(Vw_Binding::vw_io_flush(&count, task));
}

void Send_Input(const std::string &text) {
  Vw_Binding::vw_send_input(text.c_str());
}

void Stop_Program() {
  Forget_Saved_Event();
  Vw_Binding::vw_stop_program(Program_Task_Id);
}

} // namespace Target_Cmds
