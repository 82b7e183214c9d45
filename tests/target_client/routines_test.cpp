// Calls of target routines by name and the helpers built on them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "client_fixture.h"

namespace {

using client_test::calls_named;
using client_test::Client_Test;
using client_test::log_has;
using client_test::Scoped_Work_Directory;
using client_test::write_file;
using Strings = std::vector<std::string>;

// Fixture for calls by name, adding a symbol lookup on top of Client_Test's attached client.
class Routines_Test : public Client_Test {
protected:
  // Looks the name up through vw_get_symbol. A nonzero status is recorded as a non-fatal failure
  // naming the symbol, and 0 is returned, so the expected log lines built from it still compare.
  uint32_t symbol(const char *name) {
    uint32_t value = 0;
    EXPECT_EQ(0, Vw_Target::vw_get_symbol(name, &value)) << name;
    return value;
  }
};

// Each directive sets how the simulated target treats strlen before a fresh attach. Only a routine
// missing from the symbol table stops the direct call. A failing call still reaches the target
// server, and its printed line ends with the server's error text.
TEST_F(Routines_Test, CallByNameGivesTheRoutinesResultOrReportsWhyNot) {
  struct Case {
    const char *directive;
    int32_t result;
    std::string message; // an empty text: nothing printed
    // Whether a wtxDirectCall for strlen reaches the log; false only when the symbol lookup fails.
    bool called;
  };
  const Case cases[] = {
      {"", 3, "", true},
      {"routine-result strlen -1", -1, "", true},
      {"missing-routine strlen", -1,
       "Orvo daemon: Warning: unable to find strlen in symbol table.  Call "
       "failed.\n",
       false},
      {"routine-fails strlen", -1,
       "Orvo daemon: call to strlen via wtxDirectCall failed.  Error Message: ",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive);
    // The boot line is given in every case; with no further directive strlen runs normally, which
    // gives the first case's result 3.
    attach_afresh("boot-line \"abc\"\n" + std::string(c.directive));
    // The attach's own calls are dropped, so only this call's wtxDirectCall is counted.
    simtarget::clear_call_log();
    client_test::capture_output();
    EXPECT_EQ(c.result, Vw_Target::call_target_routine("strlen", 0x2100, 7));
    std::string output = client_test::captured_output();
    // rfind at position 0 is a prefix test; only the routine-fails case has the server's message
    // and a newline appended.
    const bool with_error_text =
        std::string(c.directive).rfind("routine-fails", 0) == 0;
    EXPECT_EQ(with_error_text
                  ? c.message + wtxErrMsgGet(Vw_Target::wtx_handle) + "\n"
                  : c.message,
              output);
    const Strings direct = calls_named("wtxDirectCall");
    EXPECT_EQ(c.called ? 1u : 0u, direct.size());
    if (c.called) {
      // The log writes the argument count and then the arguments in decimal: 2, with 0x2100 as
      // 8448 and 7.
      EXPECT_NE(std::string::npos, direct[0].find(" 2 [8448 7]"));
    }
  }
}

// The cache helpers call their routines with three arguments, the first being 1 for a flush and 0
// for an invalidate. The address 0x00200000 shows as 2097152 and the lengths pass through as
// given.
TEST_F(Routines_Test, ThreeArgumentCallsAndTheCacheHelpers) {
  // Both addresses are read before the log is cleared, so the lookups stay out of the checked
  // calls.
  const uint32_t flush = symbol("cacheFlush");
  const uint32_t invalidate = symbol("cacheInvalidate");
  simtarget::clear_call_log();
  EXPECT_EQ(0, Vw_Target::target_cache_flush(0x00200000, 64));
  EXPECT_EQ(0, Vw_Target::target_cache_invalidate(0x00200000, 32));
  EXPECT_EQ(
      (Strings{"wtxDirectCall " + std::to_string(flush) + " 3 [1 2097152 64]",
               "wtxDirectCall " + std::to_string(invalidate) +
                   " 3 [0 2097152 32]"}),
      calls_named("wtxDirectCall"));

  // A missing routine of the three-argument form says nothing.
  simtarget::apply_description("missing-routine cacheFlush");
  simtarget::clear_call_log();
  client_test::capture_output();
  // Unlike the two-argument form, which prints a warning for a missing routine, this form only
  // returns -1.
  EXPECT_EQ(-1, Vw_Target::call_target_routine3("cacheFlush", 1, 2, 3));
  EXPECT_EQ("", client_test::captured_output());
  EXPECT_TRUE(calls_named("wtxDirectCall").empty());
}

// The first target_errno finds errnoGet once and keeps its address: two reads give one wtxSymFind
// and two direct calls.
TEST_F(Routines_Test, ErrnoIsLookedUpOnceAndNeverCalledWhenMissing) {
  simtarget::apply_description("errno 22");
  EXPECT_EQ(22, Vw_Target::target_errno());
  EXPECT_EQ(22, Vw_Target::target_errno());
  EXPECT_EQ(1u, calls_named("wtxSymFind").size());
  EXPECT_EQ(2u, calls_named("wtxDirectCall").size());

  struct Case {
    const char *directive;
  };
  const Case cases[] = {{"missing-routine errnoGet"},
                        {"routine-fails errnoGet"}};
  // Both a missing routine and a failing call give -1, and neither prints anything.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive);
    attach_afresh(c.directive);
    simtarget::clear_call_log();
    client_test::capture_output();
    EXPECT_EQ(-1, Vw_Target::target_errno());
    EXPECT_EQ("", client_test::captured_output());
  }
  // The missing routine was never called.
  attach_afresh("missing-routine errnoGet");
  // The result is not checked here; only the absent direct call is.
  Vw_Target::target_errno();
  EXPECT_TRUE(calls_named("wtxDirectCall").empty());
}

// Each helper runs once before any program is loaded, when its symbol is missing, and once after
// hello.omf is loaded. The task id 0x00E10040 shows as 14745664 with a second argument 0, and
// _a_stop passes two zeros.
TEST_F(Routines_Test, RunTimeRoutinesOfTheProgram) {
  struct Case {
    const char *routine;
    std::function<void()> call;
    const char *arguments;
  };
  const Case cases[] = {
      {"_ada_dbg_resume", [] { Vw_Target::target_dbg_resume(0x00E10040); },
       " 2 [14745664 0]"},
      {"_ada_dbg_suspend", [] { Vw_Target::target_dbg_suspend(0x00E10040); },
       " 2 [14745664 0]"},
      {"_a_stop", [] { Vw_Target::target_a_stop(); }, " 2 [0 0]"},
  };
  // Before a program is loaded its routines are missing.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.routine);
    client_test::capture_output();
    c.call();
    EXPECT_EQ(std::string("Orvo daemon: Warning: unable to find ") + c.routine +
                  " in symbol table.  Call failed.\n",
              client_test::captured_output());
  }
  // Fatal on failure, since the second loop needs the program's symbols.
  ASSERT_EQ(0, download("hello.omf"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.routine);
    const uint32_t address = symbol(c.routine);
    simtarget::clear_call_log();
    client_test::capture_output();
    c.call();
    EXPECT_EQ("", client_test::captured_output());
    EXPECT_EQ(Strings{"wtxDirectCall " + std::to_string(address) + c.arguments},
              calls_named("wtxDirectCall"));
  }
}

// Helpers are checked one after another on the attached client. The log is cleared before each
// helper, so every check sees only that helper's calls.
TEST_F(Routines_Test, HelpersNeitherProgramCalls) {
  // No task of that id exists here, so verification gives -1.
  EXPECT_EQ(-1, Vw_Target::target_task_verify(0x00E10040));

  const uint32_t dtors = symbol("cplusDtors");
  simtarget::clear_call_log();
  EXPECT_EQ(0, Vw_Target::target_cplus_dtors("mod"));
  const Strings writes = calls_named("wtxMemWrite");
  ASSERT_EQ(1u, writes.size());
  // The name is written to the target as its bytes with a terminating NUL, one write in all.
  EXPECT_NE(std::string::npos, writes[0].find("<6d 6f 64 00>"));
  // The write's target address follows "> "; its first space-separated token is the block address
  // that cplusDtors must receive as its one argument.
  const std::string block = writes[0].substr(writes[0].find("> ") + 2);
  EXPECT_EQ(Strings{"wtxDirectCall " + std::to_string(dtors) + " 1 [" +
                    block.substr(0, block.find(' ')) + "]"},
            calls_named("wtxDirectCall"));

  const uint32_t xtor = symbol("cplusXtorSet");
  simtarget::clear_call_log();
  // The 99 passed in does not show up: the direct call goes out with no arguments.
  EXPECT_EQ(0, Vw_Target::target_cplus_xtor_set(99));
  EXPECT_EQ(Strings{"wtxDirectCall " + std::to_string(xtor) + " 0 []"},
            calls_named("wtxDirectCall"));

  const uint32_t strlen_address = symbol("strlen");
  simtarget::clear_call_log();
  // Spawning makes a wtxFuncCall whose descriptor carries strlen's address; the rest of the
  // descriptor is compared as literal text.
  Vw_Target::spawn_target_routine("strlen", 5);
  EXPECT_EQ(Strings{"wtxFuncCall {3 0 0 \"junk\" 250 0 0 16384 " +
                    std::to_string(strlen_address) + " 0 0 0 0 [null] 0 0}"},
            calls_named("wtxFuncCall"));

  // Before any program task the breakpoint cannot be recorded, but the
  // address is kept.
  client_test::capture_output();
  EXPECT_EQ(-1, Vw_Target::break_on_task_activate(0));
  // Output is read only to end the capture; the return value and the stored address are what the
  // test checks.
  client_test::captured_output();
  // The address of taskActivate is kept even though recording the breakpoint failed.
  EXPECT_EQ(symbol("taskActivate"), Vw_Target::task_activate_address);

  simtarget::clear_call_log();
  testing::internal::CaptureStderr();
  // vw_call_routine only reports the name on stderr and returns 1; the empty call log shows it
  // never reaches the target.
  EXPECT_EQ(1, Vw_Target::vw_call_routine(1, 2, "some routine"));
  EXPECT_EQ("some routine called.\n", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(simtarget::call_log().empty());
}

// The recording is opened by a fixed relative name inside a scoped work directory. A missing file
// gives -1 and a line with the system's error text.
TEST(Debug_Replay, OpensTheRecordingForReadingAndReadsPlainly) {
  Scoped_Work_Directory directory;
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, Vw_Target::debug_replay_open());
  EXPECT_EQ("opening deb_2_ifce.dat1: No such file or directory\n",
            testing::internal::GetCapturedStderr());

  write_file(directory.path(), "deb_2_ifce.dat1", "abcdef");
  const int fd = Vw_Target::debug_replay_open();
  ASSERT_GE(fd, 0);
  // O_ACCMODE isolates the access mode from the other status flags that F_GETFL returns.
  EXPECT_EQ(O_RDONLY, ::fcntl(fd, F_GETFL) & O_ACCMODE);
  char buffer[4] = {};
  // Only the four bytes asked for are read out of the six written.
  EXPECT_EQ(4, Vw_Target::debug_replay_read(fd, buffer, 4));
  EXPECT_EQ(0, std::memcmp("abcd", buffer, 4));
  ::close(fd);
}

} // namespace
