// What Interrupt_Pending stands for: one interrupt request, whether the
// program has been stopped for it yet, and whether the monitor watches over
// it; and the moments when a program is not running yet, or between a stop
// and its continue, in which a request is kept until the program runs. Not
// for callers outside the layer: they use Interrupt_Target,
// Forget_Answered_Interrupt and the run window of target_cmds.h.
//
// A request stays pending from the moment it is recorded until the caller
// that dealt with it forgets it, the monitor gives up on it, or the run it
// was kept for is over. One lock, held only for a few loads and stores, puts
// every recording, forgetting and dropping in one order, so that a request
// that comes while an older one is forgotten is never forgotten with it.
#pragma once

namespace Target_Cmds::Interrupt_Request {

// Records a request of a running program (Interrupt_Pending := True), not yet
// acted on; the monitor has been armed for it.
void Record_Watched();
// While a program is being downloaded, while Go or Step lets it run, and
// while a run window is open and the program is not running, records the
// request as kept for it (the monitor is not armed) and gives true;
// otherwise records nothing and gives false.
bool Keep_Until_Running();
// The program is being stopped for the pending request.
void Acted_On();
// Whether the pending request is still waiting for the program to be
// stopped for it (false once it was acted on, or with none pending).
bool Awaits_Stop();
// Go or Step is about to let the program run.
void Letting_Run();
// The target has let the program run: a request kept until now stays
// pending for the first wait to act on.
void Program_Runs();
// The monitor's time for a watched request ran out: Interrupt_Pending :=
// False, unless the request pending now is one kept since, while the
// program was not running.
void Give_Up();
// A download begins. A request kept for an earlier program, which never ran
// (a download that was replaced, a start never let run), is dropped: it
// belongs to that program. Inside a run window the request kept since the
// window opened is this download's, and stays.
void Download_Begins();
// The program a request was kept for is gone before it ran: its download
// failed, or an attach made another task the program. The request kept for
// it is dropped with it; one the monitor watches stays.
void Drop_Kept();
// The request pending now, whatever it is, is dropped. The caller disarms
// the monitor.
void Drop();

} // namespace Target_Cmds::Interrupt_Request
