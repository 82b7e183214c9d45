// Target events of the target-server client: reading one event from the
// target server, the stop record of a user interrupt, and discarding the
// events still pending when the program is stopped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/blanks.h"
#include "common/target_conversions.h"
#include "target_client/ppc_regs.h"
#include "target_client/vw_client_internal.h"
#include "target_client/vw_task_rule.h"

namespace Vw_Target {

namespace {

enum class Event_Name {
  TEXT_ACCESS,
  CTX_START,
  CTX_EXIT,
  DATA_ACCESS,
  EXCEPTION,
  CALL_RETURN,
  VIO_WRITE,
  TGT_RESET,
  OBJ_LOADED,
  OBJ_UNLOADED,
  SYM_ADDED,
  TOOL_ATTACH,
  TOOL_DETACH,
  TOOL_MSG,
  USER,
  OTHER,
};

// In the order in which they are sought: the first name found anywhere in
// the text decides.
constexpr struct {
  const char *text;
  Event_Name name;
} Event_Names[] = {
    {"TEXT_ACCESS", Event_Name::TEXT_ACCESS},
    {"CTX_START", Event_Name::CTX_START},
    {"CTX_EXIT", Event_Name::CTX_EXIT},
    {"DATA_ACCESS", Event_Name::DATA_ACCESS},
    {"EXCEPTION", Event_Name::EXCEPTION},
    {"CALL_RETURN", Event_Name::CALL_RETURN},
    {"VIO_WRITE", Event_Name::VIO_WRITE},
    {"TGT_RESET", Event_Name::TGT_RESET},
    {"OBJ_LOADED", Event_Name::OBJ_LOADED},
    {"OBJ_UNLOADED", Event_Name::OBJ_UNLOADED},
    {"SYM_ADDED", Event_Name::SYM_ADDED},
    {"TOOL_ATTACH", Event_Name::TOOL_ATTACH},
    {"TOOL_DETACH", Event_Name::TOOL_DETACH},
    {"TOOL_MSG", Event_Name::TOOL_MSG},
    {"USER", Event_Name::USER},
};

// How many numbers each stop text is read for.
constexpr std::size_t Text_Access_Numbers = 10;
constexpr std::size_t Data_Access_Numbers = 11;
constexpr std::size_t Ctx_Exit_Numbers = 5;

constexpr int32_t Text_Access_Code = 20;
constexpr int32_t Data_Access_Code = 60;

Event_Name classify(const char *text) {
  for (const auto &entry : Event_Names)
    if (std::strstr(text, entry.text) != nullptr)
      return entry.name;
  return Event_Name::OTHER;
}

// The hexadecimal numbers that follow the first word of the text, up to
// limit of them; reading stops at the first word that is not one.
std::vector<uint32_t> event_numbers(const char *text, std::size_t limit) {
  std::vector<uint32_t> numbers;
  std::string_view rest(text);
  auto next_word = [&rest]() {
    rest = Trim_Leading_Blanks(rest);
    const std::string_view word = rest.substr(0, rest.find(' '));
    rest.remove_prefix(word.size());
    return word;
  };
  next_word(); // the event name
  while (numbers.size() < limit) {
    const std::string_view word = next_word();
    if (word.empty())
      break;
    const std::string digits(word);
    char *end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
    if (end == digits.c_str() || *end != '\0' || digits[0] == '-' ||
        digits[0] == '+')
      break;
    numbers.push_back(static_cast<uint32_t>(value));
  }
  return numbers;
}

void report_event_error(const char *text) {
  print_line("Orvo daemon: event error: %s", text);
}

// The program's console output, written as it comes; on standard output it
// is flushed at once.
void write_program_output(const WTX_EVENT_DESC *desc) {
  if (desc->addlData != nullptr && desc->addlDataLen > 0)
    write_output(std::string_view(
        reinterpret_cast<const char *>(desc->addlData), desc->addlDataLen));
}

// Whether the task stands at the breakpoint on the target's task activation
// (planted by break_on_task_activate). Asks the target only once it is set.
bool stopped_at_task_activation(int32_t task) {
  return task_activate_address != 0 &&
         Target_Conversions::To_Host_Address(vw_read_register(
             task, Ppc_Regs::pc_register_number())) == task_activate_address;
}

// A stop of a task at a breakpoint, a step or the data breakpoint: the task
// becomes the current task and its run time holds it. A stop at the task
// activation breakpoint is no stop of the program: it is handled here and
// ignored.
int32_t record_stop(Target_Event *event, const char *text, std::size_t limit,
                    Target_Event_Kind kind, int32_t code) {
  const std::vector<uint32_t> numbers = event_numbers(text, limit);
  if (numbers.size() < 3) {
    report_event_error(text);
    return -1;
  }
  const auto task = static_cast<int32_t>(numbers[2]);
  if (kind == EVENT_STEP_DONE && stopped_at_task_activation(task)) {
    on_task_activate(task);
    return -1;
  }
  // A task that stopped has run: no refused start made it.
  module_state.refused_start_tasks.erase(task);
  event->Kind = kind;
  event->Task_Id = task;
  event->Code = code;
  current_task = task;
  target_dbg_suspend(task);
  return 0;
}

// The task whose exit the text reports, when it names one.
std::optional<int32_t> exited_task(const char *text) {
  const std::vector<uint32_t> numbers = event_numbers(text, Ctx_Exit_Numbers);
  if (numbers.size() < 2)
    return std::nullopt;
  return static_cast<int32_t>(numbers[1]);
}

int32_t record_exit(Target_Event *event, const char *text) {
  const std::optional<int32_t> task = exited_task(text);
  if (!task) {
    report_event_error(text);
    return -1;
  }
  module_state.exits_awaited.erase(*task);
  if (*task != main_task || module_state.main_task_left)
    return -1;
  event->Kind = EVENT_EXIT;
  event->Code = 0;
  return 0;
}

// An event fetched with no program there to take it: a stopped program's,
// or one from before a start. Its console output is written, since it must
// not be lost; an exit is seen; the rest is dropped.
void take_unclaimed_event(const WTX_EVENT_DESC *desc) {
  switch (classify(desc->event)) {
  case Event_Name::VIO_WRITE:
    write_program_output(desc);
    break;
  case Event_Name::CTX_EXIT:
    if (const std::optional<int32_t> task = exited_task(desc->event))
      module_state.exits_awaited.erase(*task);
    break;
  default:
    break;
  }
}

// How far a take of what the target server holds goes: until nothing is
// pending, and past Drain_Time_Limit from its start only while what is still
// to come is finite (the program can send no more), then for at most
// Earlier_Exit_Search_Limit events more.
class Take_Limit {
public:
  // Whether the take ends after the event just taken; finite tells, once the
  // time has passed, whether the program can still send.
  template <typename Finite> bool Reached(Finite &&finite) {
    if (std::chrono::steady_clock::now() < deadline_)
      return false;
    return !finite() || ++taken_past_ > Earlier_Exit_Search_Limit;
  }

private:
  const std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + Drain_Time_Limit;
  int taken_past_ = 0;
};

} // namespace

int32_t parse_target_event(Target_Event *event, const WTX_EVENT_DESC *desc,
                           int32_t /*task*/) {
  const char *text = desc->event;
  if (text == nullptr || text[0] == '\0') {
    event->Kind = EVENT_IO_READ;
    return 1;
  }
  switch (classify(text)) {
  case Event_Name::TEXT_ACCESS:
    return record_stop(event, text, Text_Access_Numbers, EVENT_STEP_DONE,
                       Text_Access_Code);
  case Event_Name::DATA_ACCESS:
    return record_stop(event, text, Data_Access_Numbers, EVENT_DATA_BREAKPOINT,
                       Data_Access_Code);
  case Event_Name::CTX_EXIT:
    return record_exit(event, text);
  case Event_Name::VIO_WRITE:
    write_program_output(desc);
    return -1;
  case Event_Name::CTX_START:
  case Event_Name::TOOL_ATTACH:
  case Event_Name::TOOL_DETACH:
    return -1;
  default:
    report_event_error(text);
    return -1;
  }
}

int32_t vw_wait_for_event(Target_Event *event, int32_t task,
                          const std::atomic<bool> * /*interrupt_pending*/) {
  if (!connection_open) {
    // No event can come: end the caller's wait as a lost target would.
    event->Kind = EVENT_EXIT;
    return -1;
  }
  const Library_Record<WTX_EVENT_DESC> desc = hold(wtxEventGet(wtx_handle));
  if (!desc) {
    print_line("Orvo daemon: eventDesc is NULL");
    event->Kind = EVENT_EXIT;
    return 1;
  }
  if (parse_target_event(event, desc.get(), task) == -1) {
    event->Task_Id = task;
    event->Kind = EVENT_NONE;
  }
  return 0;
}

int32_t vw_control_c_from_user(Target_Event *event, int32_t task) {
  if (!connection_open)
    return -1;
  const int32_t resolved = resolve_task(task);
  target_dbg_suspend(current_task);
  event->Pc = vw_read_register(resolved, Ppc_Regs::pc_register_number());
  event->Task_Id = resolved;
  event->Kind = EVENT_USER_INTERRUPT;
  return 0;
}

int32_t vw_take_pending_event(Target_Event *event, int32_t task) {
  if (!connection_open)
    return -1;
  Take_Limit limit;
  for (;;) {
    Target_Event polled{};
    if (vw_wait_for_event(&polled, task, nullptr) != 0 ||
        polled.Kind == EVENT_IO_READ)
      return -1;
    if (polled.Kind != EVENT_NONE) {
      *event = polled;
      return 0;
    }
    if (limit.Reached([] { return program_held; }))
      return -1;
  }
}

// The program is being stopped: what it still had to say is dropped, except
// its console output, which must not be lost, and its exit, which is seen.
// Everything the program sent before it stopped is taken, however much and
// however slowly the target server gives it, so that none of it reaches the
// next program's turn: while its run time holds it, it sends nothing new,
// and once its task has ended, all it sent lies before its exit. Only a
// program that goes on sending (one its stop could not end) is left to
// itself, after a while.
void drain_target_events(bool tasks_ended) {
  if (!connection_open)
    return;
  Take_Limit limit;
  // The tasks whose exit is awaited that have ended, so that each one's exit
  // is still to come: all of them when the run time has just ended them (a
  // task it starts as it stops may have an ended one's id by now); else
  // those the target server no longer knows, asked once the time has
  // passed.
  std::optional<std::set<int32_t>> ended;
  if (tasks_ended)
    ended = module_state.exits_awaited;
  const auto finite = [&ended] {
    if (program_held)
      return true;
    if (!ended) {
      ended.emplace();
      for (const int32_t task : module_state.exits_awaited)
        if (task_gone(task))
          ended->insert(task);
    }
    return std::ranges::any_of(*ended, [](int32_t task) {
      return module_state.exits_awaited.count(task) != 0;
    });
  };
  for (;;) {
    const Library_Record<WTX_EVENT_DESC> desc = hold(wtxEventGet(wtx_handle));
    if (!desc || desc->event == nullptr || desc->event[0] == '\0')
      return;
    // Asked of an event still to take, so that an exit that came last, past
    // the time, ends the stop quietly at the answer that nothing is pending.
    const bool limit_reached = limit.Reached(finite);
    take_unclaimed_event(desc.get());
    if (limit_reached) {
      print_line("Orvo daemon: the program still sends events %lld seconds "
                 "after its stop; the stop does not wait for the rest",
                 static_cast<long long>(Drain_Time_Limit.count()));
      return;
    }
  }
}

int32_t vw_drain_target_events() {
  drain_target_events();
  return 0;
}

// The events the target server still holds were all there before the new
// task was created, and a task just created cannot have ended: they are
// taken as a stop's drain takes them, until the earlier task's exit has come
// or nothing is pending (a target server that kept nothing from an earlier
// connection has nothing to give). An exit that is pending comes after the
// events ahead of it, however many; only a target server that never stops
// sending, another tool's task writing for ever, say, while the exit was
// lost, keeps the search from its end: past the limit the start fails.
bool take_earlier_exit(int32_t task) {
  std::set<int32_t> &awaited = module_state.exits_awaited;
  for (int fetched = 0; awaited.count(task) != 0; ++fetched) {
    if (fetched == Earlier_Exit_Search_Limit) {
      print_line("Orvo daemon: tid %x is not started: the exit of an earlier "
                 "task of that id is not among the first %d events",
                 static_cast<unsigned>(task), Earlier_Exit_Search_Limit);
      return false;
    }
    const Library_Record<WTX_EVENT_DESC> desc = hold(wtxEventGet(wtx_handle));
    if (!desc) {
      print_line("Orvo daemon: eventDesc is NULL");
      return false;
    }
    if (desc->event == nullptr || desc->event[0] == '\0')
      break;
    take_unclaimed_event(desc.get());
  }
  return true;
}

} // namespace Vw_Target
