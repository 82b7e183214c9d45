// Watching a started program until its run ends: its console requests, its
// stops, Ctrl-C and the timeout; and the reports of how it ended.
#pragma once

#include <cstdint>
#include <string>

#include "runner/run_context.h"

namespace Run_Control {

// Connects the program's console, lets it run from the start address and
// serves its events until the run has ended; a program that cannot be let
// run ends the run at once (End_Not_Started). Every way out of here leaves
// the run timer disarmed.
void Run(uint32_t start_address, Run_Context &context);

// Ends the run for an interrupt found pending after a wait: the stop
// report and the finish. When the wait did not act on the interrupt
// (Interrupt_Reason still NO_CONTROL_C), the program is stopped here first,
// unless the wait brought its exit, which ends the run as an exit.
void End_By_Interrupt_After_Wait(Run_Context &context);

// Ends a run whose program could not be started (no task was made, or it
// could not be let run): disarms the run timer and reports it in one line,
// the program's name, " could not start " and the executable's name.
void End_Not_Started();

// One line: the program's name, a blank, the message, " at pc: " and the
// image of the event's pc.
void Report(const std::string &message, const Run_Context &context);

} // namespace Run_Control

// Closes a finished run: progress and timing lines, the read-back of the
// transferred data, the terminal restore.
void Report_Completion(Run_Context &context);

// The elapsed-time figure of the -b line: seconds with three decimals,
// rounded, at least three characters before the point.
std::string Elapsed_Image(std::chrono::system_clock::duration elapsed);
