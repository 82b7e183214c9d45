/*
 * Holds the process-wide simulator state behind world(): targets created on first use, the
 * connections, and a bounded call log with an optional copy to a file. It also provides the
 * background thread that runs target tasks, the injected failure and delay handling applied around
 * each interface call, and the test controls. Every control function takes World::mutex before
 * touching the state, and so does each background turn. fail_call releases the lock before running
 * error handlers, so handlers can call back into the simulator.
 */
#include "simtarget/sim_world.h"

#include "common/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "simtarget/sim_control.h"
#include "simtarget/target_description.h"
#include "simtarget/task_control.h"

namespace simtarget {

World &world() {
  // A function-local static, so it is built on first use with thread-safe initialisation.
  static World instance;
  return instance;
}

wtx_connection *World::find_connection(HWTX handle) {
  if (!handle)
    return nullptr;
  // Compares pointers only, so a stale or foreign handle yields null and is never dereferenced.
  for (auto &c : connections)
    if (c.get() == handle)
      return c.get();
  return nullptr;
}

Sim_Target &World::target_named(const std::string &name) {
  auto it = targets.find(name);
  if (it != targets.end())
    return *it->second;
  // The description is applied before the target is stored. If applying it throws, no target is
  // kept, and the next attach reads the file again.
  auto target = std::make_unique<Sim_Target>(name);
  if (const char *file = std::getenv(Config_Environment_Variable);
      file && *file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
      throw Sim_Error(SIM_ERR_BAD_DESCRIPTION,
                      std::string("cannot read the target description ") +
                          file);
    std::ostringstream text;
    text << in.rdbuf();
    try {
      apply_directives(*target, text.str(), file);
    } catch (const std::invalid_argument &e) {
      throw Sim_Error(SIM_ERR_BAD_DESCRIPTION, e.what());
    }
  }
  return *targets.emplace(name, std::move(target)).first->second;
}

Sim_Target &World::target_for_attach(const std::string &name) {
  // Only names that already exist, or the default name, can be attached; other targets appear only
  // through apply_description.
  if (targets.count(name) || name == Default_Target_Name)
    return target_named(name);
  std::string known = "\"" + std::string(Default_Target_Name) + "\"";
  for (const auto &[n, t] : targets)
    if (n != Default_Target_Name)
      known += ", \"" + n + "\"";
  throw Sim_Error(WTX_ERR_TARGET_UNKNOWN, "no target named \"" + name +
                                              "\"; this target server knows " +
                                              known);
}

namespace {

// One line of the call log to its copy; a copy that cannot be written
// loses the line, not the call.
void write_line(int descriptor, const std::string &line) {
  const std::string text = line + "\n";
  Write_All(descriptor, text.data(), text.size());
}

} // namespace

bool World::copy_call_log_to(const std::string &path) {
  // O_TRUNC starts the copy empty. If the open fails, the existing copy, if any, stays in use.
  Owned_Descriptor copy(::open(
      path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644));
  if (!copy.Is_Open())
    return false;
  call_log_copy = std::move(copy);
  // Replays the lines already held so the file starts with the current log. log then appends each
  // new line.
  for (const std::string &line : call_log)
    write_line(call_log_copy.Get(), line);
  return true;
}

void World::log(std::string line) {
  if (call_log_copy.Is_Open())
    write_line(call_log_copy.Get(), line);
  // The in-memory log keeps only the newest Call_Log_Capacity lines, dropping the oldest, while
  // the file copy receives every line.
  if (call_log.size() >= Call_Log_Capacity)
    call_log.pop_front();
  call_log.push_back(std::move(line));
}

void World::run_in_background() {
  // Idempotent: a second call while the thread runs does nothing.
  if (background.joinable())
    return;
  background = std::jthread([this](std::stop_token stop) {
    constexpr auto Turn_Interval = std::chrono::milliseconds(1);
    while (!stop.stop_requested()) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &[name, target] : targets)
          if (target->run_in_background)
            run_tasks(*target, Instructions_Per_Turn);
      }
      // Sleeps outside the lock so interface calls can take the mutex between turns.
      std::this_thread::sleep_for(Turn_Interval);
    }
  });
}

void World::clear() {
  // The copy is closed first so nothing cleared afterwards is written to it. The background thread
  // is not stopped here.
  call_log_copy.Close();
  records.clear();
  connections.clear();
  targets.clear();
  call_log.clear();
}

void fail_call(std::unique_lock<std::mutex> &lock, wtx_connection *connection,
               const Sim_Error &error) {
  if (!connection)
    return;
  connection->error = error.code();
  connection->error_text = error.what();
  // Handlers are copied and the lock released before any runs, so a handler may make calls that
  // take the mutex or change the handler list. The lock stays released on return.
  std::vector<wtx_connection::Handler> handlers = connection->handlers;
  lock.unlock();
  // The newest handler first; one that gives false ends the chain.
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
    void *code = reinterpret_cast<void *>(static_cast<uintptr_t>(error.code()));
    if (!it->func(connection, it->client_data, code))
      break;
  }
}

void check_injected_fault(Sim_Target &target, const std::string &function) {
  auto it = target.faults.failing_calls.find(function);
  if (it == target.faults.failing_calls.end() || it->second.count == 0)
    return;
  // Skips are used up before failures. Example: skip 1 and count 2 lets one call pass, fails the
  // next two, and then passes every later call.
  if (it->second.skip > 0) {
    --it->second.skip;
    return;
  }
  --it->second.count;
  throw Sim_Error(it->second.code,
                  function +
                      " failed: fault injected by the target description");
}

void apply_injected_delay(Sim_Target &target, const std::string &function) {
  auto it = target.faults.delayed_calls.find(function);
  if (it == target.faults.delayed_calls.end() || it->second.count == 0)
    return;
  --it->second.count;
  std::this_thread::sleep_for(
      std::chrono::milliseconds(it->second.milliseconds));
}

void run_before_call(Sim_Target &target, const std::string &function) {
  // The poll, wtxEventGet, is exempt so that polling does not advance the target's tasks.
  if (target.run_between_calls > 0 && function != "wtxEventGet")
    run_tasks(target, target.run_between_calls);
}

// ------------------------------------------------------------ controls --

void reset() {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.clear();
}

void apply_description(const std::string &directives,
                       const std::string &target_name) {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  Sim_Target *target;
  try {
    target = &w.target_named(target_name);
  } catch (const Sim_Error &e) {
    // Turns a failure to read the configured description into the invalid_argument that this
    // control promises.
    throw std::invalid_argument(e.what());
  }
  apply_directives(*target, directives);
}

std::vector<std::string> call_log() {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  return {w.call_log.begin(), w.call_log.end()};
}

void clear_call_log() {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.call_log.clear();
}

std::string target_console_output(const std::string &target_name) {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto it = w.targets.find(target_name);
  return it == w.targets.end() ? std::string() : it->second->console_output;
}

std::vector<std::string> routine_calls(const std::string &target_name) {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto it = w.targets.find(target_name);
  return it == w.targets.end() ? std::vector<std::string>()
                               : it->second->routine_calls;
}

std::string default_path(const std::string &target_name) {
  World &w = world();
  std::lock_guard<std::mutex> lock(w.mutex);
  auto it = w.targets.find(target_name);
  return it == w.targets.end() ? std::string() : it->second->default_path;
}

} // namespace simtarget
