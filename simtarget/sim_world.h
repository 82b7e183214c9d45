// Everything the simulated target server holds for the life of the process:
// the targets by name, the connection handles, the records handed out, the
// call log; and the guard every entry point of the tool interface runs in.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/owned_descriptor.h"
#include "simtarget/sim_error.h"
#include "simtarget/sim_target.h"
#include "wtx/wtx.h"

struct wtx_connection {
  bool terminated = false;
  std::string target_name; // empty while no tool is attached
  bool target_attached = false;
  std::optional<std::regex> event_filter;
  uint32_t timeout_ms = 0;
  WTX_ERROR_T error = WTX_ERR_NONE;
  std::string error_text;
  struct Handler {
    WTX_HANDLER_T id;
    WTX_HANDLER_FUNC func;
    void *client_data;
  };
  std::vector<Handler> handlers;
  WTX_HANDLER_T next_handler_id = 1;
};

namespace simtarget {

// A record handed to the caller, kept until wtxResultFree or reset().
struct Record {
  virtual ~Record() = default;
};

constexpr size_t Call_Log_Capacity = 200000;
constexpr const char *Default_Target_Name = "sim";

class World {
public:
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Sim_Target>> targets;
  std::vector<std::unique_ptr<wtx_connection>> connections;
  std::map<const void *, std::unique_ptr<Record>> records;
  std::deque<std::string> call_log;
  // Where copy_call_log_to sends the lines; none when not open.
  Owned_Descriptor call_log_copy;

  wtx_connection *find_connection(HWTX handle);
  // The target of that name, built (with the description file applied)
  // when it is the default one and does not exist yet. Throws Sim_Error.
  Sim_Target &target_for_attach(const std::string &name);
  // Builds the target of that name if needed (any name).
  Sim_Target &target_named(const std::string &name);
  // Also sends the call log so far, and each later line, to the file at that
  // path (created, or emptied), one line each, as the calls are made, so
  // that a program's calls can be read after it ended (however it ended).
  // False when the file cannot be written.
  bool copy_call_log_to(const std::string &path);
  void log(std::string line);
  template <typename T> T *keep(std::unique_ptr<T> record) {
    T *raw = record.get();
    records[raw->key()] = std::move(record);
    return raw;
  }
  void clear();
  // Starts the thread that runs the tasks of the targets that run in the
  // background (once; it lives as long as the target server).
  void run_in_background();

private:
  // Last, so that it is stopped and joined before anything it uses goes.
  std::jthread background;
};

World &world();

// The guard of an entry point: logs the call, checks the handle, applies an
// injected failure, runs the body, and on a Sim_Error records the error on
// the handle and calls its handlers (after the lock is released, so that a
// handler may throw). needs_target: the handle must be attached.
struct Call_Scope {
  World &w;
  wtx_connection *connection = nullptr;
  Sim_Target *target = nullptr;
};

using Describe = std::function<std::string(Sim_Target *)>;

void fail_call(std::unique_lock<std::mutex> &lock, wtx_connection *connection,
               const Sim_Error &error);
void check_injected_fault(Sim_Target &target, const std::string &function);
// Holds the call (and with it the whole target server) for the time a
// delay-call directive gave.
void apply_injected_delay(Sim_Target &target, const std::string &function);
// Before a call other than the poll, lets the target's tasks run as a real
// target's would have run since the host's last call.
void run_before_call(Sim_Target &target, const std::string &function);

template <typename R, typename Body>
R guarded(HWTX handle, const char *function, R failure, bool needs_target,
          const Describe &describe, Body &&body) {
  World &w = world();
  std::unique_lock<std::mutex> lock(w.mutex);
  Call_Scope scope{w};
  scope.connection = w.find_connection(handle);
  if (scope.connection && !scope.connection->terminated &&
      !scope.connection->target_name.empty()) {
    auto it = w.targets.find(scope.connection->target_name);
    if (it != w.targets.end())
      scope.target = it->second.get();
  }
  std::string args = describe ? describe(scope.target) : std::string();
  w.log(args.empty() ? std::string(function)
                     : std::string(function) + " " + args);
  try {
    if (!scope.connection)
      throw Sim_Error(SIM_ERR_INVALID_HANDLE,
                      "not a handle of this target server");
    if (scope.connection->terminated)
      throw Sim_Error(WTX_ERR_NOT_CONNECTED, "the handle has been terminated");
    if (needs_target && !scope.target)
      throw Sim_Error(WTX_ERR_NOT_CONNECTED,
                      "the handle is not attached to a target");
    if (scope.target) {
      apply_injected_delay(*scope.target, function);
      run_before_call(*scope.target, function);
      check_injected_fault(*scope.target, function);
    }
    return body(scope);
  } catch (const Sim_Error &e) {
    fail_call(lock, scope.connection, e);
    return failure;
  }
}

} // namespace simtarget
