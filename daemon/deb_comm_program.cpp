// The requests that load, start, attach, run, step, stop and unload programs,
// and the task requests. Unlike the others they keep state from one request
// to the next: the program loaded, its task, and whether the debugger
// attached.
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "commands/target_cmds.h"
#include "common/full_path.h"
#include "common/shared_state.h"
#include "daemon/ack_rules.h"
#include "daemon/daemon_output.h"
#include "daemon/message_layouts.h"
#include "daemon/request_handlers.h"

namespace Deb_Comm {

bool Attached = false;
std::optional<std::string> Program_Name;
int32_t Console_Port = 0;
int32_t Console_Socket = 0;
bool Target_Released = false;

namespace Handlers {

namespace {

constexpr int32_t Refused = -1;

uint32_t Word(const Debug_Message &request, Word_Field field) {
  return static_cast<uint32_t>(request.Get(field));
}

// Connects the program's console for the task; a failing step makes the
// reply ERR and the later steps still run.
void Console_Steps(int32_t task, Debug_Message &reply) {
  if (Target_Cmds::Get_Port_No(task, Console_Port) != 0)
    Ack_Rules::Set_Status(reply, Refused);
  if (Target_Cmds::Connect_To_Socket(Console_Port, Console_Socket) != 0)
    Ack_Rules::Set_Status(reply, Refused);
  if (Target_Cmds::Set_Io_Mode(-1, 0, task) != 0)
    Ack_Rules::Set_Status(reply, Refused);
}

// Stops the program before it is replaced or released.
void Stop_Current_Program() {
  Target_Cmds::Set_Io_Mode(-1, -1, Program_Task_Id);
  Target_Cmds::Stop_Program();
}

// Where the program stands: the pc of its task as the target holds it now
// and the word there (raw; 0 when it cannot be read), with no event kind.
Target_Event Standing_Stop() {
  Target_Event stop{};
  stop.Task_Id = Program_Task_Id;
  Target_Cmds::Read_Register(Program_Task_Id, R_IAR, stop.Pc);
  std::array<uint8_t, sizeof stop.Instruction> word{};
  int32_t count = static_cast<int32_t>(word.size());
  if (Target_Cmds::Read_Memory(stop.Pc, count, word.data()) == 0)
    std::memcpy(&stop.Instruction, word.data(), word.size());
  return stop;
}

// Whether an interrupt stop kept a stop or the program's exit for the next
// go or step to report. A kept console request is no stop: it is served
// once the program runs again.
bool Stop_Kept() {
  return Shared_State.Interrupt_Reason == PROCESS_SAVED_EVENT &&
         !Is_Console_Request(Shared_State.Saved_Event.Kind);
}

// A go or a step. A stop or the exit of the program that the debugger has
// not been told of is its answer, at once, where the program stopped: one
// an interrupt stop kept, or one the target server holds (it came after the
// last report: while a Ctrl-C was acted on, or between two requests); the
// program is not let run on past it. Otherwise the program is let run. When
// the target did not take the continue or step, no new stop would ever
// follow: a stop that came meanwhile is the answer, else the program where
// it stands, and serving goes on. Whenever the program is not let run, an
// interrupt request kept for it has nothing to stop.
template <typename Let_Run>
Turn_End Go_Or_Answer(Let_Run &&let_run, Debug_Message &reply) {
  std::optional<Target_Event> stop;
  if (Stop_Kept()) {
    Target_Cmds::Forget_Answered_Interrupt();
    Shared_State.Interrupt_Reason = NO_CONTROL_C;
    stop = Shared_State.Saved_Event;
  } else {
    const int32_t status = let_run(&stop);
    if (status == 0 && !stop)
      return DEB_COMM_RESUME;
    Run_State = IDLE;
    Target_Cmds::Close_Run_Window();
    if (!stop)
      stop = Target_Cmds::Take_Pending_Event();
  }
  Set_Stop_Fields(reply, stop ? *stop : Standing_Stop());
  return {};
}

// The reply to a task request; a failure also gets its line.
void Answer_Task_Request(int32_t status, const char *failure_line,
                         Debug_Message &reply) {
  if (status != 0)
    Daemon_Output::Line(failure_line);
  Ack_Rules::Set_Status(reply, status);
}

// Whether the count arguments, each ended by a NUL, all end within the text.
bool Arguments_End_Within(std::span<const uint8_t> text, int32_t count) {
  std::size_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    const void *nul = std::memchr(text.data() + at, 0, text.size() - at);
    if (nul == nullptr)
      return false;
    at = static_cast<std::size_t>(static_cast<const uint8_t *>(nul) -
                                  text.data()) +
         1;
  }
  return true;
}

} // namespace

Turn_End Serve_Load_Mem(Debug_Message &request, Debug_Message &reply) {
  const std::string name = Name_Field(request, Layout::dlm_file);
  if (name.empty()) {
    // Nothing to load: no path is formed and nothing changes.
    Ack_Rules::Set_Status(reply, Refused);
    return {};
  }
  const std::optional<std::string> full = Full_Path(name);
  if (!full) {
    // A relative name with the working directory unreadable (removed, say)
    // names no file: refused as a missing file is, and nothing changes.
    Daemon_Output::Line(name + ": no such file (the working directory "
                               "cannot be read)");
    Ack_Rules::Set_Status(reply, Refused);
    return {};
  }
  Program_Name = full;
  // Attached to a task the debugger chose, the daemon does not stop it; the
  // download goes ahead all the same.
  if (Program_Task_Id != -1 && !Attached)
    Stop_Current_Program();
  Target_Cmds::Load_Words words;
  const int32_t status = Target_Cmds::Download(
      *Program_Name, !Target_Configuration.No_Forced_Download, true, words);
  reply.Set(Layout::dlma_f4, words.Start_Word);
  reply.Set(Layout::dlma_f16, words.W4);
  Ack_Rules::Set_Status(reply, status);
  if (status != 0)
    Program_Task_Id = -1;
  Daemon_Output::Line("");
  return {};
}

Turn_End Serve_Process_Start(Debug_Message &request, Debug_Message &reply) {
  // The entry name ends at the field's NUL.
  std::string entry = Command_Field(request, Layout::dps_entry);
  if (!entry.empty() && entry.back() == '\0')
    entry.pop_back();
  int32_t task = -1;
  const int32_t status = Target_Cmds::Start_Program(entry, false, task);
  if (status != 0 || task == -1) {
    // No task was created: nothing to report as started.
    Ack_Rules::Set_Status(reply, Refused);
    return {};
  }
  reply.Set(Layout::dpsa_task, task);
  Console_Steps(task, reply);
  Program_Task_Id = task;
  return {};
}

Turn_End Serve_Attach(Debug_Message &request, Debug_Message &reply) {
  Attached = true;
  Target_Cmds::Attach_Words words;
  const int32_t status =
      Target_Cmds::Attach(request.Get(Layout::datt_task),
                          Name_Field(request, Layout::datt_file), words);
  reply.Set(Layout::datta_task, words.Task);
  reply.Set(Layout::datta_f12, static_cast<int32_t>(words.Reserved));
  reply.Set(Layout::datta_text, static_cast<int32_t>(words.Text));
  reply.Set(Layout::datta_data, static_cast<int32_t>(words.Data));
  reply.Set(Layout::datta_bss, static_cast<int32_t>(words.Bss));
  if (status != 0) {
    Ack_Rules::Set_Status(reply, status);
    return {};
  }
  Program_Task_Id = words.Task;
  Console_Steps(words.Task, reply);
  return {};
}

Turn_End Serve_Detach(Debug_Message &request, Debug_Message &reply) {
  const int32_t task = request.Get(Layout::ddt_task);
  const int32_t status = Target_Cmds::Detach(task);
  if (status == 0)
    Target_Cmds::Remove_Task(task);
  else
    Daemon_Output::Line("detach ERR");
  Ack_Rules::Set_Status(reply, status);
  return {};
}

Turn_End Serve_Reg_Arg(Debug_Message &request, Debug_Message &reply) {
  if (request.Get(Layout::darg_reset) == 1)
    Target_Cmds::Set_Program_Arguments(-1, nullptr, 0);
  const int32_t count = request.Get(Layout::darg_count);
  const auto text = request.Get(Layout::darg_text);
  // More than ten is the command's own refusal, with its line.
  if (count >= 0 && count <= 10 && !Arguments_End_Within(text, count)) {
    Ack_Rules::Set_Status(reply, Refused);
    return {};
  }
  Ack_Rules::Set_Status(
      reply,
      Target_Cmds::Set_Program_Arguments(
          count, reinterpret_cast<const char *>(text.data()), text.size()));
  return {};
}

Turn_End Serve_Delete_Prog(Debug_Message &request, Debug_Message &reply) {
  Ack_Rules::Set_Status(
      reply, Target_Cmds::Unload(Name_Field(request, Layout::ddp_file)));
  return {};
}

Turn_End Serve_Task_Suspend(Debug_Message &request, Debug_Message &reply) {
  Answer_Task_Request(Target_Cmds::Task_Suspend(request.Get(Layout::dts_task)),
                      "task suspend ERR", reply);
  return {};
}

Turn_End Serve_Task_Resume(Debug_Message &request, Debug_Message &reply) {
  Answer_Task_Request(Target_Cmds::Task_Resume(request.Get(Layout::dtr_task)),
                      "task resume ERR", reply);
  return {};
}

Turn_End Serve_Get_Current_Task(Debug_Message &, Debug_Message &reply) {
  reply.Set(Layout::dgcta_task, Target_Cmds::Get_Current_Task(Program_Task_Id));
  return {};
}

Turn_End Serve_Reset(Debug_Message &, Debug_Message &) {
  Target_Cmds::Quit();
  return {};
}

Turn_End Serve_Kill_Prcs(Debug_Message &, Debug_Message &) {
  Release_Target();
  return DEB_COMM_FINISH;
}

Turn_End Serve_Do_Go(Debug_Message &request, Debug_Message &reply) {
  return Go_Or_Answer(
      [&](std::optional<Target_Event> *pending) {
        return Target_Cmds::Go(Word(request, Layout::dgo_f4),
                               Word(request, Layout::dgo_f8), pending);
      },
      reply);
}

Turn_End Serve_Do_Step(Debug_Message &request, Debug_Message &reply) {
  const uint32_t from = Word(request, Layout::dstep_from);
  Step_Range::Set(from, Word(request, Layout::dstep_to),
                  request.Get(Layout::dstep_over_calls) != 0);
  return Go_Or_Answer(
      [&](std::optional<Target_Event> *pending) {
        return Target_Cmds::Step(from, Word(request, Layout::dstep_f12),
                                 pending);
      },
      reply);
}

} // namespace Handlers

void Release_Target() {
  if (Program_Task_Id == -1)
    return;
  Handlers::Stop_Current_Program();
  if (Program_Name)
    Target_Cmds::Unload(*Program_Name);
  Target_Cmds::Finish();
  Target_Released = true;
}

} // namespace Deb_Comm
