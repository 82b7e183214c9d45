// Errors, connection and target-server information.
#include <cstring>
#include <regex>

#include "simtarget/call_log_format.h"
#include "simtarget/memory_map.h"
#include "simtarget/sim_world.h"
#include "simtarget/wtx_records.h"

using namespace simtarget;

namespace {

// Returned by wtxErrMsgGet for a handle find_connection does not know, since there is then no
// connection to hold a message.
const char *const Invalid_Handle_Text = "not a handle of this target server";

// For calls that need no attached target.
constexpr bool Any_State = false;
// The other setting of guarded's state argument, taken by calls that work on the handle's target.
constexpr bool Attached = true;

} // namespace

STATUS wtxErrClear(HWTX hWtx) {
  World &w = world();
  // Locks and looks up the handle directly, without guarded; an unknown handle just yields
  // WTX_ERROR.
  std::lock_guard<std::mutex> lock(w.mutex);
  w.log("wtxErrClear");
  wtx_connection *c = w.find_connection(hWtx);
  if (!c)
    return WTX_ERROR;
  c->error = WTX_ERR_NONE;
  c->error_text.clear();
  return WTX_OK;
}

WTX_ERROR_T wtxErrGet(HWTX hWtx) {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.log("wtxErrGet");
  wtx_connection *c = w.find_connection(hWtx);
  // An unknown handle gives SIM_ERR_INVALID_HANDLE in place of a connection's error.
  return c ? c->error : SIM_ERR_INVALID_HANDLE;
}

const char *wtxErrMsgGet(HWTX hWtx) {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.log("wtxErrMsgGet");
  wtx_connection *c = w.find_connection(hWtx);
  // The pointer refers to the connection's own error_text, so it is only good until that string is
  // next set or cleared.
  return c ? c->error_text.c_str() : Invalid_Handle_Text;
}

WTX_HANDLER_T wtxErrHandlerAdd(HWTX hWtx, WTX_HANDLER_FUNC func,
                               void *clientData) {
  return guarded<WTX_HANDLER_T>(
      hWtx, "wtxErrHandlerAdd", 0, Any_State, nullptr, [&](Call_Scope &s) {
        if (!func)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                          "no handler function given");
        // Ids come from a per-connection counter, so removing one handler leaves the ids of the
        // others valid.
        WTX_HANDLER_T id = s.connection->next_handler_id++;
        s.connection->handlers.push_back({id, func, clientData});
        return id;
      });
}

STATUS wtxErrHandlerRemove(HWTX hWtx, WTX_HANDLER_T handlerId) {
  return guarded<STATUS>(
      hWtx, "wtxErrHandlerRemove", WTX_ERROR, Any_State,
      [&](Sim_Target *) { return std::to_string(handlerId); },
      [&](Call_Scope &s) {
        auto &h = s.connection->handlers;
        // Removes the first handler with that id; an id not in the list fails with
        // WTX_ERR_INVALID_ARGUMENT.
        for (auto it = h.begin(); it != h.end(); ++it) {
          if (it->id == handlerId) {
            h.erase(it);
            return WTX_OK;
          }
        }
        throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                        "no error handler " + std::to_string(handlerId));
      });
}

// Never returns: the error code carried in the bits of callData, together with clientData, is
// thrown as a WtxErrException.
bool wtxErrExceptionFunc(HWTX, void *clientData, void *callData) {
  throw WtxErrException{
      static_cast<WTX_ERROR_T>(reinterpret_cast<uintptr_t>(callData)),
      clientData};
}

STATUS wtxInitialize(HWTX *phWtx) {
  World &w = world();
  // A unique_lock rather than a lock_guard, since fail_call below is handed the lock itself.
  std::unique_lock<std::mutex> lock(w.mutex);
  w.log("wtxInitialize");
  if (!phWtx)
    return WTX_ERROR;
  w.connections.push_back(std::make_unique<wtx_connection>());
  wtx_connection *c = w.connections.back().get();
  *phWtx = c;
  auto it = w.targets.find(Default_Target_Name);
  // Without a target under Default_Target_Name there is nothing to take an injected fault from,
  // and the call succeeds.
  if (it == w.targets.end())
    return WTX_OK;
  try {
    check_injected_fault(*it->second, "wtxInitialize");
  } catch (const Sim_Error &e) {
    fail_call(lock, c, e);
    return WTX_ERROR;
  }
  return WTX_OK;
}

STATUS wtxTerminate(HWTX hWtx) {
  return guarded<STATUS>(hWtx, "wtxTerminate", WTX_ERROR, Any_State, nullptr,
                         [&](Call_Scope &s) {
                           // The connection stays in w.connections; it is only marked terminated
                           // and loses its target.
                           s.connection->terminated = true;
                           s.connection->target_name.clear();
                           s.connection->target_attached = false;
                           return WTX_OK;
                         });
}

STATUS wtxToolAttach(HWTX hWtx, const char *targetName, const char *toolName) {
  return guarded<STATUS>(
      hWtx, "wtxToolAttach", WTX_ERROR, Any_State,
      [&](Sim_Target *) {
        return log_text(targetName) + " " + log_text(toolName);
      },
      [&](Call_Scope &s) {
        if (!targetName)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no target name given");
        Sim_Target &t = s.w.target_for_attach(targetName);
        check_injected_fault(t, "wtxToolAttach");
        s.connection->target_name = targetName;
        // Attaching to a target name leaves target_attached false, so wtxTargetAttach is needed
        // again after each wtxToolAttach.
        s.connection->target_attached = false;
        return WTX_OK;
      });
}

STATUS wtxToolDetach(HWTX hWtx) {
  return guarded<STATUS>(hWtx, "wtxToolDetach", WTX_ERROR, Attached, nullptr,
                         [&](Call_Scope &s) {
                           s.connection->target_name.clear();
                           s.connection->target_attached = false;
                           // With the event filter gone, take_event gives this handle no events
                           // until wtxRegisterForEvent is called again.
                           s.connection->event_filter.reset();
                           return WTX_OK;
                         });
}

STATUS wtxTargetAttach(HWTX hWtx) {
  return guarded<STATUS>(hWtx, "wtxTargetAttach", WTX_ERROR, Attached, nullptr,
                         [&](Call_Scope &s) {
                           s.connection->target_attached = true;
                           return WTX_OK;
                         });
}

STATUS wtxRegisterForEvent(HWTX hWtx, const char *regExp) {
  return guarded<STATUS>(
      hWtx, "wtxRegisterForEvent", WTX_ERROR, Attached,
      [&](Sim_Target *) { return log_text(regExp); },
      [&](Call_Scope &s) {
        if (!regExp)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no event pattern given");
        try {
          // emplace destroys any earlier pattern before building the new one, so a bad pattern
          // leaves the connection with no filter at all rather than the old one.
          s.connection->event_filter.emplace(regExp);
        } catch (const std::regex_error &e) {
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                          std::string("bad event pattern ") + log_text(regExp));
        }
        return WTX_OK;
      });
}

STATUS wtxTimeoutSet(HWTX hWtx, uint32_t msec) {
  return guarded<STATUS>(
      hWtx, "wtxTimeoutSet", WTX_ERROR, Any_State,
      [&](Sim_Target *) { return log_number(msec); },
      [&](Call_Scope &s) {
        // Only stored here.
        s.connection->timeout_ms = msec;
        return WTX_OK;
      });
}

int32_t wtxTargetCpuTypeGet(HWTX hWtx) {
  return guarded<int32_t>(
      hWtx, "wtxTargetCpuTypeGet", -1, Attached, nullptr,
      [&](Call_Scope &s) { return static_cast<int32_t>(s.target->cpu_type); });
}

WTX_TS_INFO *wtxTsInfoGet(HWTX hWtx) {
  return guarded<WTX_TS_INFO *>(
      hWtx, "wtxTsInfoGet", nullptr, Attached, nullptr, [&](Call_Scope &s) {
        // The record owns the strings that info's char pointers refer to, so those pointers stay
        // valid until the record is freed.
        auto r = std::make_unique<Ts_Info_Record>();
        Sim_Target &t = *s.target;
        r->target_name = t.name;
        r->server_name = t.name + "@simtarget";
        r->server_version = "simtarget 1.0";
        r->info.targetName = r->target_name.c_str();
        r->info.serverName = r->server_name.c_str();
        r->info.serverVersion = r->server_version.c_str();
        r->info.cpuType = t.cpu_type;
        r->info.byteOrder = 4321;
        r->info.memBase = 0;
        r->info.memSize = t.memory.size();
        r->info.bootLineAddr = memory_map::Boot_Line_Text;
        r->info.targetConfig = 0x00000001;
        r->info.agentVersion = 0x00010000;
        // The caller gets the address of the kept record's info and hands that same pointer to
        // wtxResultFree to release it.
        return &s.w.keep(std::move(r))->info;
      });
}

STATUS wtxResultFree(HWTX hWtx, void *pResult) {
  return guarded<STATUS>(
      hWtx, "wtxResultFree", WTX_ERROR, Any_State, nullptr, [&](Call_Scope &s) {
        auto it = s.w.records.find(pResult);
        // A null pointer, a pointer never handed out and one freed already all fail alike.
        if (!pResult || it == s.w.records.end())
          throw Sim_Error(
              WTX_ERR_INVALID_ARGUMENT,
              "not a record of this target server (or freed already)");
        // Erasing the record destroys it, and with it every string its fields pointed at.
        s.w.records.erase(it);
        return WTX_OK;
      });
}
