// The target description: directives, the description file and faults.
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "sim_fixture.h"

namespace simtarget_test {
namespace {

using Description = Sim_Test;

// One directive text that must be refused, and a fragment that the refusal's message must contain.
struct Bad_Directive {
  const char *text;
  const char *message;
};

// Lets gtest label each parameterised case by its expected message instead of dumping the struct's
// bytes.
void PrintTo(const Bad_Directive &c, std::ostream *os) { *os << c.message; }

class Bad_Directives : public Sim_Test,
                       public ::testing::WithParamInterface<Bad_Directive> {};

TEST_P(Bad_Directives, AreRefusedNamingTheLine) {
  const Bad_Directive &c = GetParam();
  try {
    simtarget::apply_description(std::string("cpu-type 94\n# a comment\n") +
                                 c.text);
    FAIL() << "accepted: " << c.text;
  } catch (const std::invalid_argument &e) {
    std::string text = e.what();
    EXPECT_NE(text.find("line 3"), std::string::npos) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

// The cases cover several kinds of bad text: an unknown directive, missing or extra arguments, and
// numbers that are not numbers. They also cover a number one past the 32-bit range (4294967296 is
// 2^32), a bare 0x or sign, an unquoted string, and a memory size that is not a multiple of 4096.
// Others name an unknown function, give an unterminated string, or name a file that cannot be
// written or read. A "fail-call" with both a code and an "after" clause still takes only the shown
// forms, so four numbers are refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, Bad_Directives,
    ::testing::Values(
        Bad_Directive{"frobnicate 1\n", "unknown directive frobnicate"},
        Bad_Directive{"cpu-type\n", "cpu-type NUMBER"},
        Bad_Directive{"cpu-type ninety\n", "bad number"},
        Bad_Directive{"cpu-type 4294967296\n", "bad number 4294967296"},
        Bad_Directive{"cpu-type 0x\n", "bad number 0x"},
        Bad_Directive{"errno +\n", "bad number +"},
        Bad_Directive{"boot-line unquoted\n", "quoted"},
        Bad_Directive{"memory-size 1000\n", "multiple of 4096"},
        Bad_Directive{"memory-fault sideways 0 4\n", "read, write or both"},
        Bad_Directive{"fail-call wtxNoSuchCall 1\n", "unknown function"},
        Bad_Directive{"delay-call wtxNoSuchCall 1 10\n", "unknown function"},
        Bad_Directive{"delay-call wtxEventGet 1\n", "delay-call FUNCTION"},
        Bad_Directive{"fail-call wtxEventGet 1 2 3\n", "fail-call FUNCTION"},
        Bad_Directive{"fail-call wtxEventGet 1 2 after 3 4\n",
                      "fail-call FUNCTION"},
        Bad_Directive{"fail-call wtxEventGet 1 after x\n", "bad number"},
        Bad_Directive{"run-between-calls\n", "run-between-calls INSTRUCTIONS"},
        Bad_Directive{"run-between-calls x\n", "bad number x"},
        Bad_Directive{"run-between-calls 100 200\n",
                      "run-between-calls INSTRUCTIONS"},
        Bad_Directive{"run-in-background 5\n", "expected: run-in-background"},
        Bad_Directive{"call-log-file \"/no/such/folder/calls.log\"\n",
                      "cannot write /no/such/folder/calls.log"},
        Bad_Directive{"event \"X\" extra \"Y\"\n", "event \"TEXT\""},
        Bad_Directive{"event \"open\n", "unterminated"},
        Bad_Directive{"load-module \"x.omf\"\n",
                      "load-module \"FILE\" as \"NAME\""},
        Bad_Directive{"load-module \"/no/such.omf\" as \"x.out\"\n",
                      "/no/such.omf"}));

// The description file is named by an environment variable. It is read when a tool attaches to the
// target that reset leaves to be built.
TEST_F(Description, TheDescriptionFileIsAppliedWhenTheTargetIsBuilt) {
  std::string file =
      write_file("target.desc", "cpu-type 44\n"
                                "memory-size 0x1000000\n"
                                "vio-first-channel 10\n"
                                "event \"USER hello\" data \"abc\"\n");
  ASSERT_EQ(setenv(simtarget::Config_Environment_Variable, file.c_str(), 1), 0);
  simtarget::reset();
  HWTX other = nullptr;
  ASSERT_EQ(wtxInitialize(&other), WTX_OK);
  STATUS attached = wtxToolAttach(other, "sim", "tool");
  // The variable is cleared before the first assertion that could return early, so a failed attach
  // cannot leak it into later tests.
  unsetenv(simtarget::Config_Environment_Variable);
  ASSERT_EQ(attached, WTX_OK) << wtxErrMsgGet(other);
  EXPECT_EQ(wtxTargetCpuTypeGet(other), 44);
  WTX_TS_INFO *info = wtxTsInfoGet(other);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->memSize, 0x1000000u);
  EXPECT_EQ(wtxVioChanGet(other), 10);
  // The ".*" pattern registers for every event, so the event added by the description is the first
  // one that wtxEventGet hands back.
  ASSERT_EQ(wtxRegisterForEvent(other, ".*"), WTX_OK);
  WTX_EVENT_DESC *e = wtxEventGet(other);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->event, "USER hello");
  // addlData is raw bytes with an explicit length rather than a C string, so it is compared by
  // length.
  EXPECT_EQ(
      std::string(reinterpret_cast<const char *>(e->addlData), e->addlDataLen),
      "abc");
}

TEST_F(Description, ABadDescriptionFileFailsTheAttach) {
  std::string file = write_file("bad.desc", "cpu-type 44\nnonsense\n");
  ASSERT_EQ(setenv(simtarget::Config_Environment_Variable, file.c_str(), 1), 0);
  simtarget::reset();
  HWTX other = nullptr;
  ASSERT_EQ(wtxInitialize(&other), WTX_OK);
  STATUS attached = wtxToolAttach(other, "sim", "tool");
  unsetenv(simtarget::Config_Environment_Variable);
  EXPECT_EQ(attached, WTX_ERROR);
  EXPECT_NE(std::strstr(wtxErrMsgGet(other), "line 2"), nullptr)
      << wtxErrMsgGet(other);
}

// A description applied under a name creates a second target, reachable by attaching to that name.
// The fixture's own handle h still reports its cpu-type 94.
TEST_F(Description, AnotherTargetExistsOnceDescribed) {
  simtarget::apply_description("cpu-type 91\n", "board2");
  HWTX other = nullptr;
  ASSERT_EQ(wtxInitialize(&other), WTX_OK);
  ASSERT_EQ(wtxToolAttach(other, "board2", "tool"), WTX_OK);
  EXPECT_EQ(wtxTargetCpuTypeGet(other), 91);
  EXPECT_EQ(wtxTargetCpuTypeGet(h), 94);
}

// Each case injects a one-shot fault with code 0x10009 into one function. The first call must fail
// with that code, and the message must name the function. A second call must pass, which shows
// that the count of 1 is used up by exactly one failure.
TEST_F(Description, InjectedCallFailuresHitTheNamedFunctionOnly) {
  ASSERT_NE(load(example("hello.omf")), nullptr);
  uint32_t task = create("__start");
  WTX_CONTEXT c{WTX_CONTEXT_TASK, task, 0};
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  // A breakpoint on main for any task gives wtxEventpointDelete a real id to work on.
  int32_t bp = wtxBreakpointAdd(h, &any, symbol("main"));
  // The buffer is sized to the 156 bytes that the wtxRegsGet case asks for.
  uint8_t regs[156];
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.entry = symbol("__start");
  // Each function reports failure its own way: WTX_ERROR, WTX_INVALID_CONTEXT_ID, a zero address
  // or -1. So each case carries a callable that tests for that function's own failure value.
  struct Case {
    const char *function;
    std::function<bool()> fails;
  } cases[] = {
      {"wtxRegsGet",
       [&] { return wtxRegsGet(h, &c, 0, 0, 156, regs) == WTX_ERROR; }},
      {"wtxContextCreate",
       [&] { return wtxContextCreate(h, &desc) == WTX_INVALID_CONTEXT_ID; }},
      {"wtxMemAlloc", [&] { return wtxMemAlloc(h, 0, 4) == 0; }},
      {"wtxEventpointDelete",
       [&] {
         return wtxEventpointDelete(h, static_cast<uint32_t>(bp)) == WTX_ERROR;
       }},
      {"wtxTargetAttach", [&] { return wtxTargetAttach(h) == WTX_ERROR; }},
      {"wtxVioChanGet", [&] { return wtxVioChanGet(h) == -1; }},
  };
  for (const Case &k : cases) {
    simtarget::apply_description(std::string("fail-call ") + k.function +
                                 " 1 0x10009\n");
    EXPECT_TRUE(k.fails()) << k.function;
    EXPECT_EQ(wtxErrGet(h), 0x10009u) << k.function;
    EXPECT_NE(std::strstr(wtxErrMsgGet(h), k.function), nullptr);
    EXPECT_FALSE(k.fails()) << k.function << " failed twice";
  }
}

// No code is given in either directive, so the failed wtxInitialize leaves the default 0x10101 on
// the handle. That is the same value the "after" cases expect when no code is written. Each fault
// fires once, so each retry succeeds.
TEST_F(Description, InjectedInitializeAndAttachFailures) {
  simtarget::apply_description(
      "fail-call wtxInitialize 1\nfail-call wtxToolAttach 1\n");
  HWTX other = nullptr;
  EXPECT_EQ(wtxInitialize(&other), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(other), 0x10101u);
  ASSERT_EQ(wtxInitialize(&other), WTX_OK);
  EXPECT_EQ(wtxToolAttach(other, "sim", "tool"), WTX_ERROR);
  EXPECT_EQ(wtxToolAttach(other, "sim", "tool"), WTX_OK);
}

// "after K": the next K calls pass, then the next N fail, with the code
// given or the default one.
TEST_F(Description, InjectedFailuresCanWaitForALaterCall) {
  // The expected pass or fail outcome of each successive call, and the code that every failing
  // call must leave.
  struct Case {
    const char *directive;
    std::vector<bool> failing;
    WTX_ERROR_T code;
  };
  // Trace of the first case, "1 after 2": calls one and two pass, call three fails with the
  // default code, and call four passes. For "2 0x10009 after 1", call one passes, calls two and
  // three fail with 0x10009, and call four passes. "after 0" fails the very first call.
  const Case cases[] = {
      {"fail-call wtxTargetCpuTypeGet 1 after 2",
       {false, false, true, false},
       0x10101},
      {"fail-call wtxTargetCpuTypeGet 2 0x10009 after 1",
       {false, true, true, false},
       0x10009},
      {"fail-call wtxTargetCpuTypeGet 1 after 0", {true, false}, 0x10101},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive);
    // The directives carry no trailing newline, so a final line without one must still be
    // accepted.
    simtarget::apply_description(c.directive);
    std::vector<bool> failing;
    for (std::size_t i = 0; i < c.failing.size(); ++i) {
      failing.push_back(wtxTargetCpuTypeGet(h) == WTX_ERROR);
      if (failing.back()) {
        EXPECT_EQ(wtxErrGet(h), c.code);
      }
    }
    EXPECT_EQ(failing, c.failing);
  }
}

TEST_F(Description, TheCallLogIsCopiedToAFileAsTheCallsAreMade) {
  const std::string file = temp_dir + "/calls.log";
  const auto file_lines = [&] {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  };
  // This call is made before a log file is named. The first comparison then shows that the whole
  // log so far is written out when copying begins, not only later calls.
  wtxTargetCpuTypeGet(h);
  simtarget::apply_description("call-log-file \"" + file + "\"\n");
  EXPECT_EQ(file_lines(), simtarget::call_log()) << "the log so far";
  wtxMemAlloc(h, 0, 4);
  EXPECT_EQ(file_lines(), simtarget::call_log()) << "and each call after it";
  // Each line holds the function name followed by its arguments, separated by spaces.
  EXPECT_EQ(file_lines().back(), "wtxMemAlloc 0 4");
  // A reset ends the copy; the file keeps what it has.
  const std::vector<std::string> before_reset = file_lines();
  // After reset, wtxInitialize adds to the new log. The file staying the same shows that the reset
  // ended the copy.
  simtarget::reset();
  HWTX other = nullptr;
  wtxInitialize(&other);
  EXPECT_EQ(file_lines(), before_reset);
}

TEST_F(Description, DelayedCallsAreHeldThenRunNormally) {
  // Both directives act on the same function. The delay holds each of the next two calls for 150
  // ms, and the fault fails the first of them after its hold.
  simtarget::apply_description("delay-call wtxTargetCpuTypeGet 2 150\n"
                               "fail-call wtxTargetCpuTypeGet 1\n");
  // Uses the steady clock so that changes to the wall clock cannot distort the measured hold.
  const auto elapsed_ms = [](const std::function<void()> &call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
  };
  // Held, then failed by the fault; held again, then answered; then at once.
  EXPECT_GE(elapsed_ms([&] { EXPECT_EQ(wtxTargetCpuTypeGet(h), WTX_ERROR); }),
            150);
  EXPECT_GE(elapsed_ms([&] { EXPECT_EQ(wtxTargetCpuTypeGet(h), 94); }), 150);
  // The delay count of 2 is spent by now, so the third call must come back in under 150 ms.
  EXPECT_LT(elapsed_ms([&] { EXPECT_EQ(wtxTargetCpuTypeGet(h), 94); }), 150);
  // Other functions are not held.
  EXPECT_LT(elapsed_ms([&] { wtxTsInfoGet(h); }), 150);
}

TEST_F(Description, EventFaultsAndExtraEvents) {
  // no-event-descriptor 2 makes the next two wtxEventGet calls return null. Only after that are
  // the listed events delivered, in the order written. The \n escape in the data becomes a real
  // newline byte.
  simtarget::apply_description("no-event-descriptor 2\n"
                               "event \"OBJ_LOADED 1\"\n"
                               "event \"VIO_WRITE 7\" data \"x\\ny\"\n");
  EXPECT_EQ(wtxEventGet(h), nullptr);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NO_EVENT_SERVICE);
  EXPECT_EQ(wtxEventGet(h), nullptr);
  EXPECT_EQ(next_event().text, "OBJ_LOADED 1");
  Event e = next_event();
  EXPECT_EQ(e.text, "VIO_WRITE 7");
  EXPECT_EQ(e.data, "x\ny");
}

TEST_F(Description, AModuleLoadedByAnotherToolCarriesTheNameItWasGiven) {
  // load-module puts a module on the target as if another tool had loaded it. The module is known
  // only by the "as" name, so the file's own name finds nothing.
  simtarget::apply_description("load-module \"" + example("hello.omf") +
                               "\" as \"hello.out\"\n");
  EXPECT_EQ(wtxObjModuleFindId(h, 0, "hello.omf"), -1);
  const int32_t id = wtxObjModuleFindId(h, 0, "hello.out");
  ASSERT_NE(id, -1);
  WTX_MODULE_INFO *info = wtxObjModuleInfoGet(h, 0, static_cast<uint32_t>(id));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->moduleName, "hello.out");
  ASSERT_EQ(info->nSegments, 2u);
  // The text segment sits at the module's fixed address, just as in a normal load.
  EXPECT_EQ(info->segments[0].address, 0x00100000u);
  wtxResultFree(h, info);
  // Its code runs like that of a module the tool loaded itself.
  setup_console();
  // The console is set up before resuming, so the program's output is captured up to its exit
  // event.
  ASSERT_EQ(resume(create("__start")), WTX_OK);
  std::string output;
  wait_for("CTX_EXIT", &output);
  EXPECT_EQ(output, "Hello from the target\n");
}

TEST_F(Description, VirtualChannelsStartWhereConfiguredAndWritesCanBeShort) {
  // Channels are handed out upward from the configured first one. vio-short-write 3 caps each
  // write at 3 bytes, a zero-length write still returns 0, and "off" restores full writes.
  simtarget::apply_description("vio-first-channel 123\nvio-short-write 3\n");
  int32_t channel = wtxVioChanGet(h);
  EXPECT_EQ(channel, 123);
  EXPECT_EQ(wtxVioChanGet(h), 124);
  EXPECT_EQ(wtxVioWrite(h, channel, "hello", 5), 3);
  EXPECT_EQ(wtxVioWrite(h, channel, "", 0), 0);
  simtarget::apply_description("vio-short-write off\n");
  EXPECT_EQ(wtxVioWrite(h, channel, "hello", 5), 5);
  ASSERT_EQ(wtxVioChanRelease(h, channel), WTX_OK);
  // A channel released twice fails with WTX_ERR_VIO_CHANNEL. Writes to a released channel, or to
  // one never handed out, return -1.
  EXPECT_EQ(wtxVioChanRelease(h, channel), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_VIO_CHANNEL);
  EXPECT_EQ(wtxVioWrite(h, channel, "x", 1), -1);
  EXPECT_EQ(wtxVioWrite(h, 99, "x", 1), -1);
  // Channel 124 is still held, yet the freed 123 is the one reused.
  EXPECT_EQ(wtxVioChanGet(h), 123); // the lowest free one again
}

TEST_F(Description, TheChannelNumberReachesTheDevicePath) {
  // Each pass resets the target, applies a new first channel, and re-initialises and re-attaches
  // h. The pass registers h for all events so that next_event sees the write. The VIO_WRITE event
  // must name the channel through hex(), so 10 appears as hexadecimal rather than decimal.
  for (int32_t first : {7, 10, 123}) {
    simtarget::reset();
    simtarget::apply_description("vio-first-channel " + std::to_string(first) +
                                 "\n");
    ASSERT_EQ(wtxInitialize(&h), WTX_OK);
    ASSERT_EQ(wtxToolAttach(h, "sim", "tool"), WTX_OK);
    ASSERT_EQ(wtxRegisterForEvent(h, ".*"), WTX_OK);
    ASSERT_NE(load(example("hello.omf")), nullptr);
    EXPECT_EQ(setup_console(), first);
    ASSERT_EQ(resume(create("__start")), WTX_OK);
    EXPECT_EQ(next_event().text,
              "VIO_WRITE " + hex(static_cast<uint32_t>(first)));
  }
}

} // namespace
} // namespace simtarget_test
