// Eventpoints, events and virtual I/O channels.
#include <algorithm>
#include <chrono>
#include <thread>

#include "simtarget/call_log_format.h"
#include "simtarget/sim_world.h"
#include "simtarget/task_control.h"
#include "simtarget/text_format.h"
#include "simtarget/wtx_records.h"

using namespace simtarget;

namespace {

constexpr bool Attached = true;
constexpr uint32_t Data_Breakpoint_Cpu = 94;
constexpr uint32_t Data_Breakpoint_Type = 3;
// Each target hands out channels first_vio_channel through first_vio_channel + 255.
constexpr int32_t Channels_Per_Target = 256;
// Slept after a wtxEventGet that found no event and ran no instruction.
constexpr auto Idle_Wait = std::chrono::milliseconds(5);

void check_context(Sim_Target &t, const WTX_CONTEXT *context) {
  if (!context)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no context given");
  // Allowed: any task with id 0, or a task with id 0 or an id the target knows. An unknown task id
  // gives WTX_ERR_CONTEXT_UNKNOWN, any other context WTX_ERR_INVALID_ARGUMENT.
  bool any =
      context->contextType == WTX_CONTEXT_ANY_TASK && context->contextId == 0;
  bool task = context->contextType == WTX_CONTEXT_TASK &&
              (context->contextId == 0 || t.find_task(context->contextId));
  if (!any && !task)
    throw Sim_Error(context->contextType == WTX_CONTEXT_TASK
                        ? WTX_ERR_CONTEXT_UNKNOWN
                        : WTX_ERR_INVALID_ARGUMENT,
                    "bad eventpoint context " + log_context(context));
}

// Takes the first pending event that the handle's pattern matches.
std::optional<Pending_Event> take_event(Sim_Target &t, wtx_connection &c) {
  // A handle that never registered a pattern gets nothing, and the events stay queued.
  if (!c.event_filter)
    return std::nullopt;
  for (auto it = t.events.begin(); it != t.events.end(); ++it) {
    // regex_search matches anywhere in the text, so ".*" takes every event. Earlier events that do
    // not match stay queued, and since the queue belongs to the target, a taken event is gone for
    // every handle.
    if (std::regex_search(it->text, *c.event_filter)) {
      Pending_Event e = std::move(*it);
      t.events.erase(it);
      return e;
    }
  }
  return std::nullopt;
}

Channel &taken_channel(Sim_Target &t, int32_t channel) {
  auto it = t.channels.find(channel);
  // A channel never handed out and one released both count as not in use.
  if (it == t.channels.end() || !it->second.taken)
    throw Sim_Error(WTX_ERR_VIO_CHANNEL, "virtual channel " +
                                             std::to_string(channel) +
                                             " is not in use");
  return it->second;
}

} // namespace

int32_t wtxBreakpointAdd(HWTX hWtx, const WTX_CONTEXT *context,
                         TGT_ADDR_T address) {
  return guarded<int32_t>(
      hWtx, "wtxBreakpointAdd", -1, Attached,
      [&](Sim_Target *) {
        return log_context(context) + " " + log_number(address);
      },
      [&](Call_Scope &s) {
        Sim_Target &t = *s.target;
        check_context(t, context);
        // A software breakpoint needs a word-aligned address with four mapped bytes: 0x1002 fails
        // even when mapped.
        if (address % 4 != 0 || !t.memory.mapped(address, 4))
          throw Sim_Error(WTX_ERR_MEMORY_ACCESS, "no instruction at 0x" +
                                                     hex(address) +
                                                     " for a breakpoint");
        // Software and data breakpoints draw ids from one counter per target, so
        // wtxEventpointDelete takes either kind.
        uint32_t id = t.next_eventpoint_id++;
        t.eventpoints.push_back(
            {id, false, address, context->contextType, context->contextId});
        return static_cast<int32_t>(id);
      });
}

int32_t wtxHwBreakpointAdd(HWTX hWtx, const WTX_CONTEXT *context,
                           TGT_ADDR_T address, uint32_t type) {
  return guarded<int32_t>(
      hWtx, "wtxHwBreakpointAdd", -1, Attached,
      [&](Sim_Target *) {
        return log_context(context) + " " + log_number(address) + " " +
               log_number(type);
      },
      [&](Call_Scope &s) {
        Sim_Target &t = *s.target;
        check_context(t, context);
        if (t.cpu_type != Data_Breakpoint_Cpu)
          throw Sim_Error(WTX_ERR_NO_HW_BREAKPOINT,
                          "CPU type " + std::to_string(t.cpu_type) +
                              " has no data breakpoint (only type 94)");
        if (type != Data_Breakpoint_Type)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                          "data breakpoint type " + std::to_string(type) +
                              " unknown (only 3, read or write)");
        // At most one hardware eventpoint per target; a second request fails until the first is
        // deleted. Unlike wtxBreakpointAdd, the address is not checked against memory.
        for (const Eventpoint &e : t.eventpoints)
          if (e.hardware)
            throw Sim_Error(WTX_ERR_NO_HW_BREAKPOINT,
                            "the one data breakpoint is in use (eventpoint " +
                                std::to_string(e.id) + ")");
        uint32_t id = t.next_eventpoint_id++;
        t.eventpoints.push_back(
            {id, true, address, context->contextType, context->contextId});
        return static_cast<int32_t>(id);
      });
}

STATUS wtxEventpointDelete(HWTX hWtx, uint32_t eventpointId) {
  return guarded<STATUS>(
      hWtx, "wtxEventpointDelete", WTX_ERROR, Attached,
      [&](Sim_Target *) { return log_number(eventpointId); },
      [&](Call_Scope &s) {
        // Deletes by id, whatever the kind; an unknown or already deleted id fails with
        // WTX_ERR_EVENTPOINT_UNKNOWN.
        auto &list = s.target->eventpoints;
        auto it =
            std::find_if(list.begin(), list.end(), [&](const Eventpoint &e) {
              return e.id == eventpointId;
            });
        if (it == list.end())
          throw Sim_Error(WTX_ERR_EVENTPOINT_UNKNOWN,
                          "no eventpoint " + std::to_string(eventpointId));
        list.erase(it);
        return WTX_OK;
      });
}

WTX_EVENT_DESC *wtxEventGet(HWTX hWtx) {
  bool idle = false;
  WTX_EVENT_DESC *answer = guarded<WTX_EVENT_DESC *>(
      hWtx, "wtxEventGet", nullptr, Attached, nullptr, [&](Call_Scope &s) {
        Sim_Target &t = *s.target;
        // Each call uses up one injected missing descriptor and fails, until the count reaches 0.
        if (t.faults.missing_event_descriptors > 0) {
          --t.faults.missing_event_descriptors;
          throw Sim_Error(WTX_ERR_NO_EVENT_SERVICE,
                          "event request not served: fault injected by the "
                          "target description");
        }
        std::optional<Pending_Event> e = take_event(t, *s.connection);
        if (!e) {
          // With nothing queued for this handle, up to Instructions_Per_Poll instructions run and
          // the queue is checked once more.
          uint32_t executed = run_tasks(t, Instructions_Per_Poll);
          e = take_event(t, *s.connection);
          // Idle only when no event came and no instruction executed.
          idle = !e && executed == 0;
        }
        // A record is returned even without an event; its text is then empty, which is how a
        // caller tells "no event yet" from a failed call returning null.
        auto r = std::make_unique<Event_Record>();
        if (e) {
          r->text = std::move(e->text);
          r->data = std::move(e->data);
        }
        r->event.event = r->text.c_str();
        r->event.addlDataLen = static_cast<uint32_t>(r->data.size());
        // addlData is null when the event carries no data, and addlDataLen is then 0.
        r->event.addlData = r->data.empty() ? nullptr : r->data.data();
        return &s.w.keep(std::move(r))->event;
      });
  // The wait comes after guarded has returned, so a caller polling in a loop does not spin while
  // nothing can happen.
  if (idle)
    std::this_thread::sleep_for(Idle_Wait);
  return answer;
}

int32_t wtxVioChanGet(HWTX hWtx) {
  return guarded<int32_t>(
      hWtx, "wtxVioChanGet", -1, Attached, nullptr, [&](Call_Scope &s) {
        Sim_Target &t = *s.target;
        for (int32_t n = 0; n < Channels_Per_Target; ++n) {
          int32_t channel = t.first_vio_channel + n;
          // operator[] creates a channel's entry on first use; a released channel is reused with
          // its stale input dropped. With first_vio_channel 16 and channel 16 taken, 17 is
          // returned.
          Channel &c = t.channels[channel];
          if (c.taken)
            continue;
          c.taken = true;
          c.input.clear();
          return channel;
        }
        throw Sim_Error(WTX_ERR_VIO_CHANNEL, "every virtual channel is in use");
      });
}

STATUS wtxVioChanRelease(HWTX hWtx, int32_t channel) {
  return guarded<STATUS>(
      hWtx, "wtxVioChanRelease", WTX_ERROR, Attached,
      [&](Sim_Target *) { return std::to_string(channel); },
      [&](Call_Scope &s) {
        Channel &c = taken_channel(*s.target, channel);
        c.taken = false;
        // Input the program has not read yet is discarded.
        c.input.clear();
        return WTX_OK;
      });
}

int32_t wtxVioWrite(HWTX hWtx, int32_t channel, const void *data,
                    uint32_t numBytes) {
  return guarded<int32_t>(
      hWtx, "wtxVioWrite", -1, Attached,
      [&](Sim_Target *) {
        // The log quotes at most 4096 bytes of the data.
        std::string text =
            data ? quoted(std::string(static_cast<const char *>(data),
                                      std::min<uint32_t>(numBytes, 4096)))
                 : std::string("null");
        return std::to_string(channel) + " " + text + " " +
               log_number(numBytes);
      },
      [&](Call_Scope &s) {
        Sim_Target &t = *s.target;
        Channel &c = taken_channel(t, channel);
        if (!data && numBytes)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no data given");
        // An injected short write can make the accepted count smaller than numBytes; the returned
        // count is what was queued.
        uint32_t taken = numBytes;
        if (t.faults.vio_short_write)
          taken = std::min(taken, *t.faults.vio_short_write);
        // Counts over 0x7FFFFFFF are cut to 0x7FFFFFFF so the result fits the int32_t return.
        if (numBytes > 0x7FFFFFFFu)
          taken = 0x7FFFFFFFu;
        const auto *bytes = static_cast<const uint8_t *>(data);
        // Written bytes are appended to the channel's input, behind any not yet consumed.
        c.input.insert(c.input.end(), bytes, bytes + taken);
        return static_cast<int32_t>(taken);
      });
}
