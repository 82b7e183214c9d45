/*
 * Turns description text into changes to one Sim_Target. apply_directives splits the text into
 * lines and wraps each in a Line that knows its source and line number. It hands each Line to
 * apply_line, which matches the first word against the known directives and sets target fields,
 * memory, symbols or injected faults. Every parse or apply error is rethrown as
 * std::invalid_argument prefixed with the line's location, so processing stops at the first bad
 * line while earlier lines keep their effect.
 */
#include "simtarget/target_description.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "simtarget/memory_map.h"
#include "simtarget/module_loader.h"
#include "simtarget/sim_error.h"
#include "simtarget/sim_target.h"
#include "simtarget/sim_world.h"
#include "simtarget/text_format.h"

namespace simtarget {
namespace {

// The function names that fail-call and delay-call accept; is_wtx_function searches this list
// linearly.
constexpr std::string_view Wtx_Functions[] = {
    "wtxErrClear",         "wtxErrGet",
    "wtxErrMsgGet",        "wtxErrHandlerAdd",
    "wtxErrHandlerRemove", "wtxInitialize",
    "wtxTerminate",        "wtxToolAttach",
    "wtxToolDetach",       "wtxTargetAttach",
    "wtxRegisterForEvent", "wtxTimeoutSet",
    "wtxTargetCpuTypeGet", "wtxTsInfoGet",
    "wtxResultFree",       "wtxMemAlloc",
    "wtxMemRead",          "wtxMemWrite",
    "wtxSymFind",          "wtxDirectCall",
    "wtxObjModuleLoad",    "wtxObjModuleFindId",
    "wtxObjModuleInfoGet", "wtxObjModuleUnload",
    "wtxContextCreate",    "wtxContextExitNotifyAdd",
    "wtxContextCont",      "wtxContextResume",
    "wtxContextSuspend",   "wtxContextStep",
    "wtxFuncCall",         "wtxRegsGet",
    "wtxRegsSet",          "wtxBreakpointAdd",
    "wtxHwBreakpointAdd",  "wtxEventpointDelete",
    "wtxEventGet",         "wtxVioChanGet",
    "wtxVioChanRelease",   "wtxVioWrite",
};

struct Line {
  std::string where;
  std::vector<std::string> words;

  [[noreturn]] void fail(const std::string &message) const {
    throw std::invalid_argument(where + ": " + message);
  }
  void expect(size_t low, size_t high, const std::string &form) const {
    // Counts the arguments after the directive word, so expect(1, 1, ...) needs exactly two words;
    // callers only reach it with at least one word.
    if (words.size() - 1 < low || words.size() - 1 > high)
      fail("expected: " + form);
  }
  uint32_t number(size_t i) const {
    auto v = parse_number(words.at(i));
    if (!v)
      fail("bad number " + words[i]);
    return *v;
  }
  std::string text(size_t i) const {
    try {
      // A word that unquote rejects becomes a located error naming that word.
      return unquote(words.at(i));
    } catch (const std::invalid_argument &) {
      fail("expected a quoted text, got " + words[i]);
    }
  }
};

void apply_line(Sim_Target &t, const Line &l) {
  const std::string &d = l.words[0];
  if (d == "cpu-type") {
    l.expect(1, 1, "cpu-type NUMBER");
    t.cpu_type = l.number(1);
  } else if (d == "boot-line") {
    l.expect(1, 1, "boot-line \"TEXT\"");
    if (!t.store_boot_line(l.text(1)))
      l.fail("boot line too long or holds a NUL");
  } else if (d == "memory-size") {
    l.expect(1, 1, "memory-size BYTES");
    uint32_t size = l.number(1);
    if (size < memory_map::Minimum_Memory_Size ||
        size > memory_map::Maximum_Memory_Size || size % 4096 != 0)
      l.fail("memory size must be a multiple of 4096 from 4 MiB to 256 MiB");
    // Resizing is attempted only after the range check, and fails when an allocated block ends
    // above the new size.
    if (!t.memory.resize(size))
      l.fail("memory in use above the new size");
  } else if (d == "vio-first-channel") {
    l.expect(1, 1, "vio-first-channel NUMBER");
    uint32_t n = l.number(1);
    if (n > 9999)
      l.fail("channel number too large (at most 9999)");
    t.first_vio_channel = static_cast<int32_t>(n);
  } else if (d == "errno") {
    l.expect(1, 1, "errno NUMBER");
    t.fixed_errno = l.number(1);
  } else if (d == "fail-loads") {
    l.expect(1, 1, "fail-loads COUNT");
    t.faults.failing_loads = l.number(1);
  } else if (d == "load-module") {
    if (l.words.size() != 4 || l.words[2] != "as")
      l.fail("expected: load-module \"FILE\" as \"NAME\"");
    const std::string name = l.text(3);
    if (name.empty())
      l.fail("empty module name");
    // A loader Sim_Error is turned into the same located std::invalid_argument as a parse error.
    try {
      load_module(t, l.text(1), name);
    } catch (const Sim_Error &e) {
      l.fail(e.what());
    }
  } else if (d == "memory-fault") {
    l.expect(3, 3, "memory-fault read|write|both ADDRESS LENGTH");
    const std::string &mode = l.words[1];
    if (mode != "read" && mode != "write" && mode != "both")
      l.fail("memory-fault needs read, write or both");
    uint32_t address = l.number(2), length = l.number(3);
    // With both, the range goes into the read list and the write list.
    if (mode != "write")
      t.memory.add_read_fault(address, length);
    if (mode != "read")
      t.memory.add_write_fault(address, length);
  } else if (d == "missing-routine") {
    l.expect(1, 1, "missing-routine NAME");
    t.symbols.hide(l.words[1]);
  } else if (d == "routine-result") {
    l.expect(2, 2, "routine-result NAME VALUE");
    t.faults.routine_results[l.words[1]] = l.number(2);
  } else if (d == "routine-fails") {
    l.expect(1, 1, "routine-fails NAME");
    t.faults.failing_routines.insert(l.words[1]);
  } else if (d == "event") {
    // Only two forms pass: event "TEXT" with two words, or event "TEXT" data "BYTES" with four;
    // the bytes of the data text become the event's payload.
    bool with_data = l.words.size() == 4 && l.words[2] == "data";
    if (l.words.size() != 2 && !with_data)
      l.fail("expected: event \"TEXT\" [data \"BYTES\"]");
    std::string data = with_data ? l.text(3) : std::string();
    t.post_event(l.text(1), std::vector<uint8_t>(data.begin(), data.end()));
  } else if (d == "no-event-descriptor") {
    l.expect(1, 1, "no-event-descriptor COUNT");
    t.faults.missing_event_descriptors = l.number(1);
  } else if (d == "vio-short-write") {
    l.expect(1, 1, "vio-short-write BYTES|off");
    if (l.words[1] == "off")
      t.faults.vio_short_write.reset();
    else
      t.faults.vio_short_write = l.number(1);
  } else if (d == "fail-call") {
    const char *form = "fail-call FUNCTION COUNT [ERROR-CODE] [after CALLS]";
    l.expect(2, 5, form);
    // Counted by total words: fail-call F 3 has three, an error code makes four, and after N adds
    // two more. So with after present only 5 or 6 words pass, and without it only 3 or 4; for
    // fail-call F 3 7 after 5 the code is 7 and skip is 5.
    const bool after =
        l.words.size() >= 5 && l.words[l.words.size() - 2] == "after";
    if (l.words.size() - (after ? 2 : 0) > 4)
      l.fail(std::string("expected: ") + form);
    if (!is_wtx_function(l.words[1]))
      l.fail("unknown function " + l.words[1]);
    Injected_Faults::Call_Fault fault{l.number(2), SIM_ERR_INJECTED_FAULT};
    if (l.words.size() == 4 || l.words.size() == 6)
      fault.code = l.number(3);
    if (after)
      fault.skip = l.number(l.words.size() - 1);
    t.faults.failing_calls[l.words[1]] = fault;
  } else if (d == "delay-call") {
    l.expect(3, 3, "delay-call FUNCTION COUNT MILLISECONDS");
    if (!is_wtx_function(l.words[1]))
      l.fail("unknown function " + l.words[1]);
    // Both numbers are parsed before storing; a second line for the same function replaces the
    // first, as with fail-call.
    t.faults.delayed_calls[l.words[1]] = {l.number(2), l.number(3)};
  } else if (d == "run-between-calls") {
    l.expect(1, 1, "run-between-calls INSTRUCTIONS");
    t.run_between_calls = l.number(1);
  } else if (d == "run-in-background") {
    l.expect(0, 0, "run-in-background");
    // The target is flagged only after the world's background thread has started, so a failure to
    // create the thread leaves the flag unset.
    try {
      world().run_in_background();
    } catch (const std::system_error &e) {
      l.fail(std::string("cannot start the thread that runs the tasks: ") +
             e.what());
    }
    t.run_in_background = true;
  } else if (d == "call-log-file") {
    l.expect(1, 1, "call-log-file \"FILE\"");
    const std::string file = l.text(1);
    if (!world().copy_call_log_to(file))
      l.fail("cannot write " + file);
  } else {
    l.fail("unknown directive " + d);
  }
}

} // namespace

bool is_wtx_function(std::string_view name) {
  return std::find(std::begin(Wtx_Functions), std::end(Wtx_Functions), name) !=
         std::end(Wtx_Functions);
}

void apply_directives(Sim_Target &t, const std::string &text,
                      const std::string &source) {
  std::istringstream in(text);
  std::string raw;
  // Lines are counted from 1 including blank ones, so the reported numbers match the source text.
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    Line line;
    line.where = source + " line " + std::to_string(number);
    try {
      // A failure to split the line is reported through the line so it carries the location; lines
      // with no words are skipped.
      line.words = split_words(raw, false);
    } catch (const std::invalid_argument &e) {
      line.fail(e.what());
    }
    if (line.words.empty())
      continue;
    apply_line(t, line);
  }
}

} // namespace simtarget
