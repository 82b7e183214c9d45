#include "runner/run_control.h"

#include <cstdio>

#include "collect/host_xrcov.h"
#include "commands/target_cmds.h"
#include "commands/target_console.h"
#include "common/console_output.h"
#include "common/decimal_image.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "run_timer/run_timer.h"

namespace Run_Control {

namespace {

const std::string &program_name() { return *Run_Options.Program_Name; }

void finish(Run_Context &context) {
  context.End_Time = std::chrono::system_clock::now();
  Os_Run::Cancel_Timer();
  Report_Completion(context);
}

// The report of an interrupt that has stopped the program, then the
// finish. What the program wrote before it stopped and the target server
// still holds comes first, in order.
void end_by_interrupt(Run_Context &context) {
  Target_Cmds::Relay_Pending_Output();
  context.Event = Shared_State.Stop_Information;
  Report("stopped by user interrupt", context);
  finish(context);
}

void report_failure(const Run_Context &context, const char *operation) {
  if (context.Status != 0)
    Report(std::string("Target \"") + operation + "\" failed", context);
}

enum class Next { Interrupt_Check, End };

// What the table of event kinds asks for one event.
Next act_on_event(Run_Context &context) {
  Target_Event &event = context.Event;
  switch (event.Kind) {
  case EVENT_EXIT:
    finish(context);
    return Next::End;
  case EVENT_USER_INTERRUPT:
    if (!Run_Options.Timed_Out) {
      Report("stopped by user interrupt", context);
      finish(context);
      return Next::End;
    }
    Console_Output::New_Line();
    Console_Output::Put_Line(program_name() + " timed out");
    Console_Output::Put_Line("   use -T option to change timeout interval");
    return Next::Interrupt_Check;
  case EVENT_TASK_CHANGED:
    return Next::Interrupt_Check;
  case EVENT_BREAKPOINT:
    context.Status = Target_Cmds::Go(event.Pc, event.Code);
    report_failure(context, "GO");
    return Next::Interrupt_Check;
  case EVENT_PROCESSOR_EXCEPTION:
    context.Status = Target_Cmds::Go(event.Pc, event.Code);
    Report(": unexpected target signal: processor exception number " +
               Decimal_Image(event.Code),
           context);
    return Next::Interrupt_Check;
  case EVENT_IO_WRITE:
    Target_Console::Service_Write_Request(event.Code, context.Status);
    report_failure(context, "IOWRITE");
    return Next::Interrupt_Check;
  case EVENT_IO_READ:
    Target_Console::Service_Read_Request(context.Status);
    report_failure(context, "IOREAD");
    return Next::Interrupt_Check;
  case EVENT_IO_IOCTL:
    Target_Console::Service_Ioctl(event.Code, context.Status);
    report_failure(context, "IOIOCTL");
    return Next::Interrupt_Check;
  case EVENT_IO_IOCTL_FLUSH:
    Target_Console::Service_Ioctl_Flush(event.Code, context.Status);
    report_failure(context, "IOIOCTL FLUSH");
    return Next::Interrupt_Check;
  default:
    Report(": unknown signal from TDM: " + Decimal_Image(event.Kind), context);
    return Next::Interrupt_Check;
  }
}

void event_loop(Run_Context &context) {
  for (;;) {
    // A request that came since the program was let run, or that was kept
    // for it while it was loaded and started, stays for this wait.
    Target_Cmds::Forget_Answered_Interrupt();
    Shared_State.Interrupt_Reason = NO_CONTROL_C;
    context.Status = Target_Cmds::Wait_For_Event(context.Event);
    if (context.Status != 0) {
      Console_Output::Put_Line("Target \"WAIT\" failed");
      Os_Run::Cancel_Timer();
      // No stop will answer an interrupt of this run: its monitor and its
      // request end with it, as a stop would end them.
      Target_Cmds::Drop_Interrupt();
      return;
    }
    if (Shared_State.Interrupt_Pending) {
      End_By_Interrupt_After_Wait(context);
      return;
    }
    if (act_on_event(context) == Next::End)
      return;
    if (Shared_State.Interrupt_Pending) {
      Target_Cmds::Control_C_From_User();
      end_by_interrupt(context);
      return;
    }
  }
}

} // namespace

void End_By_Interrupt_After_Wait(Run_Context &context) {
  // An interrupt that came after the wait had last looked for one.
  if (Shared_State.Interrupt_Reason == NO_CONTROL_C) {
    if (context.Event.Kind == EVENT_EXIT) {
      // Nothing is left to stop; the monitor's wait for the stop ends.
      Target_Cmds::Stop_Monitor();
      finish(context);
      return;
    }
    Target_Cmds::Control_C_From_User();
  }
  end_by_interrupt(context);
}

void End_Not_Started() {
  // Nothing runs: an interrupt from now on has nothing to stop (one kept for
  // the start is dropped when the run is over).
  Run_State = IDLE;
  Os_Run::Cancel_Timer();
  Console_Output::Put_Line(program_name() + " could not start " +
                           Run_Options.Executable_Name.value_or(""));
}

void Report(const std::string &message, const Run_Context &context) {
  Console_Output::Put_Line(program_name() + " " + message +
                           " at pc: " + Hex_Image(context.Event.Pc));
}

void Run(uint32_t start_address, Run_Context &context) {
  Program_Task_Id = context.Task_Id;
  context.Status = Target_Cmds::Get_Port_No(context.Task_Id, context.Port);
  context.Status = Target_Cmds::Connect_To_Socket(context.Port, context.Socket);
  context.Status = Target_Cmds::Set_Io_Mode(-1, 0, context.Task_Id);
  context.Status = Target_Cmds::Go(start_address, 0);
  if (context.Status != 0) {
    End_Not_Started();
    return;
  }
  // Start and quit: the program is left to run; the run ends here.
  if (Run_Options.Start_And_Quit) {
    finish(context);
    return;
  }
  event_loop(context);
}

} // namespace Run_Control

std::string Elapsed_Image(std::chrono::system_clock::duration elapsed) {
  using namespace std::chrono;
  // Tenths of milliseconds, then milliseconds rounded half away from zero.
  const long long units =
      duration_cast<duration<long long, std::ratio<1, 10000>>>(elapsed).count();
  const long long millis = units >= 0 ? (units + 5) / 10 : (units - 5) / 10;
  const long long magnitude = millis < 0 ? -millis : millis;
  char image[40];
  std::snprintf(image, sizeof image, "%s%lld.%03lld", millis < 0 ? "-" : "",
                magnitude / 1000, magnitude % 1000);
  std::string text = image;
  const std::size_t point = text.find('.');
  if (point < 3)
    text.insert(0, 3 - point, ' ');
  return text;
}

void Report_Completion(Run_Context &context) {
  if (Run_Options.Verbose) {
    Console_Output::New_Line();
    Console_Output::Put_Line(*Run_Options.Program_Name + " completed normally");
  }
  if (Run_Options.Benchmark)
    Console_Output::Put_Line(
        "elapsed time for run: " +
        Elapsed_Image(context.End_Time - context.Start_Time) + " seconds");
  if (Shared_State.Exe_Data_Written)
    Host_Xrcov::Upload_Data();
  Target_Console::Restore_Terminal();
  context.Status = Target_Cmds::Set_Io_Mode(-1, -1, Program_Task_Id);
}
