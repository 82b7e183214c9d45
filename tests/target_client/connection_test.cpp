// Opening and closing the connection to the target server, the target name
// kept for the download's re-attach, and calls made without a connection.
#include <gtest/gtest.h>

#include <functional>

#include "client_fixture.h"

namespace {

using client_test::calls_named;
using client_test::Client_Test;
using client_test::Detached_Client_Test;
using Strings = std::vector<std::string>;

class Connection_Test : public Detached_Client_Test {};

// The cpu-type directive is applied before the attach, so wtxTargetCpuTypeGet, the last call of
// the attach, answers 44 and vw_initialize is expected to keep that number in cpu_type.
TEST_F(Connection_Test, AttachMakesTheCallsInOrderAndKeepsTheCpuType) {
  simtarget::apply_description("cpu-type 44");
  // The log is cleared just before the attach and then compared whole, so any added, missing or
  // reordered call in vw_initialize fails the test.
  simtarget::clear_call_log();
  EXPECT_EQ(0, Vw_Target::vw_initialize("sim"));
  EXPECT_EQ(
      (Strings{"wtxInitialize", "wtxToolAttach \"sim\" \"orvoRemoteExecution\"",
               "wtxTargetAttach", "wtxRegisterForEvent \".*\"",
               "wtxTimeoutSet 1000000", "wtxTargetCpuTypeGet"}),
      simtarget::call_log());
  EXPECT_TRUE(Vw_Target::is_attached);
  EXPECT_TRUE(Vw_Target::connection_open);
  EXPECT_EQ(44, Vw_Target::cpu_type);
  EXPECT_EQ("sim", Vw_Target::target_name_copy);
}

// Each case makes one step of the attach fail and checks the printed line, the calls made after
// the failure and the connection flags.
TEST_F(Connection_Test, EachFailedAttachStepIsReportedAndLeavesNoConnection) {
  struct Case {
    const char *directive; // applied before the attach
    const char *target;
    const char *message_start;
    bool detaches;
  };
  // The "nowhere" case has no directive and fails at wtxToolAttach. Only the two cases that fail
  // after wtxToolAttach succeeded expect one wtxToolDetach. No case expects wtxTerminate. The
  // message prefixes differ in spacing around the colon and are matched byte for byte.
  const Case cases[] = {
      {"fail-call wtxInitialize 1", "sim",
       "Orvo daemon: Initialize (wtxInitialize) failed.  Error message : ",
       false},
      {"", "nowhere",
       "Orvo daemon: Tool attach (wtxToolAttach) failed.  Error message : ",
       false},
      {"fail-call wtxTargetAttach 1", "sim",
       "Orvo daemon: Target attach (wtxTargetAttach) to sim failed.  Error "
       "message: ",
       true},
      {"fail-call wtxRegisterForEvent 1", "sim",
       "Orvo daemon: Register for event (wtxRegisterForEvent) failed. Error "
       "message: ",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive + std::string(" ") + c.target);
    // The fixture resets only once per test, so each case resets the simulated target and the
    // client itself; otherwise the state left by the previous failed attach would carry over.
    simtarget::reset();
    Vw_Target::reset_module_state_for_tests();
    simtarget::apply_description(c.directive);
    client_test::capture_output();
    EXPECT_EQ(-1, Vw_Target::vw_initialize(c.target));
    const std::string output = client_test::captured_output();
    // The expected line ends with the target server's own error text, read from wtx_handle after
    // the failure. For the first case that is the prefix "...failed.  Error message : " followed
    // by that text and a newline.
    const std::string error_text = wtxErrMsgGet(Vw_Target::wtx_handle);
    EXPECT_FALSE(error_text.empty());
    EXPECT_EQ(c.message_start + error_text + "\n", output);
    EXPECT_EQ(c.detaches ? 1u : 0u, calls_named("wtxToolDetach").size());
    EXPECT_TRUE(calls_named("wtxTerminate").empty());
    EXPECT_FALSE(Vw_Target::is_attached);
    EXPECT_FALSE(Vw_Target::connection_open);
    // The name was taken before the attempt.
    EXPECT_EQ(c.target, Vw_Target::target_name_copy);
  }
}

// Quit is checked in three states: never attached, attached, and already quit. Only the attached
// state may make calls.
TEST_F(Connection_Test, QuitDetachesOnceAndOnlyWhenAttached) {
  EXPECT_EQ(0, Vw_Target::vw_quit()); // before any attach
  EXPECT_TRUE(simtarget::call_log().empty());

  ASSERT_EQ(0, Vw_Target::vw_initialize("sim"));
  simtarget::clear_call_log();
  EXPECT_EQ(0, Vw_Target::vw_quit());
  // No download: no console to release.
  EXPECT_EQ((Strings{"wtxToolDetach", "wtxTerminate"}), simtarget::call_log());
  EXPECT_FALSE(Vw_Target::is_attached);

  simtarget::clear_call_log();
  EXPECT_EQ(0, Vw_Target::vw_quit()); // a second quit
  EXPECT_TRUE(simtarget::call_log().empty());
}

// The steps run in order on one client, so each one depends on the last. While attached, a second
// name is ignored. After a quit the new name is taken whole, even at 150 characters.
TEST_F(Connection_Test, TheNameIsTakenOnlyWhileNotAttached) {
  const std::string long_name(150, 't');
  struct Step {
    const char *what;
    std::string name;
    bool quit_first;
    std::string kept;
  };
  const Step steps[] = {
      {"first attach", "sim", false, "sim"},
      {"second attach while attached", "other", false, "sim"},
      {"attach after quit", std::string(99, 'n'), true, std::string(99, 'n')},
      {"attach after quit, long name", long_name, true, long_name},
  };
  // Output is captured across the whole loop so that the attach messages stay off standard output.
  // It is discarded at the end and never checked.
  client_test::capture_output();
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    if (s.quit_first)
      Vw_Target::vw_quit();
    Vw_Target::vw_initialize(s.name.c_str());
    EXPECT_EQ(s.kept, Vw_Target::target_name_copy);
  }
  client_test::captured_output();
}

// After a second attach with another name, a download still re-attaches to
// the first target.
class Reattach_Test : public Client_Test {};

TEST_F(Reattach_Test, DownloadReattachesToTheFirstName) {
  simtarget::apply_description("", "second");
  // The fixture has already attached to "sim", so this attach happens while attached. By the rule
  // above it leaves target_name_copy as "sim".
  ASSERT_EQ(0, Vw_Target::vw_initialize("second"));
  simtarget::clear_call_log();
  client_test::capture_output();
  EXPECT_EQ(0, download("hello.omf"));
  client_test::captured_output();
  // Only the tool attach is compared; its quoted name shows which name the download's re-attach
  // used.
  EXPECT_EQ((Strings{"wtxToolAttach \"sim\" \"orvoRemoteExecution\""}),
            calls_named("wtxToolAttach"));
}

// Every client function that reaches the target server, called when no
// connection is open: failure value, and no call at all.
class No_Connection_Test : public Client_Test {};

TEST_F(No_Connection_Test, CallsAfterQuitOrAFailedAttachCallNothing) {
  // The output variables start with distinct non-zero values so that a call that writes before
  // refusing would show up. Only name is checked afterwards, at the end.
  uint8_t buffer[16] = {};
  uint32_t word = 0x11111111, w2 = 0x22222222, w3 = 0x33333333;
  uint32_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::string name = "kept";
  struct Case {
    const char *name;
    std::function<int32_t()> call;
    int32_t failure;
    // Tries the connection again after a failed attach (a download does).
    bool reconnects = false;
  };
  const Case cases[] = {
      {"vw_read_target_memory",
       [&] {
         // word is the in/out length and is set to 4 before every call, since an earlier run of
         // this case may have changed it.
         word = 4;
         return Vw_Target::vw_read_target_memory(0x2000, &word, buffer);
       },
       -1},
      {"vw_write_target_memory",
       [&] { return Vw_Target::vw_write_target_memory(0x200000, 4, buffer); },
       -1},
      {"vw_get_symbol",
       [&] { return Vw_Target::vw_get_symbol("strlen", &word); }, -1},
      {"vw_get_symbol_value",
       [&] {
         return Vw_Target::vw_get_symbol_value(0x1000, &name, &word, &w2);
       },
       -1},
      {"vw_get_opcode",
       [&] {
         w3 = 0x2000;
         return Vw_Target::vw_get_opcode(&w3, buffer);
       },
       -1},
      {"call_target_routine",
       [] { return Vw_Target::call_target_routine("strlen", 0x2100, 0); }, -1},
      {"call_target_routine3",
       [] { return Vw_Target::call_target_routine3("cacheFlush", 1, 2, 3); },
       -1},
      {"target_errno", [] { return Vw_Target::target_errno(); }, -1},
      {"target_a_stop", [] { return Vw_Target::target_a_stop(); }, -1},
      {"target_cplus_dtors", [] { return Vw_Target::target_cplus_dtors("m"); },
       -1},
      {"break_on_task_activate",
       [] { return Vw_Target::break_on_task_activate(0); }, -1},
      {"set_target_cwd", [] { return Vw_Target::set_target_cwd("/tmp"); }, -1},
      {"boot_line_has_password",
       [] { return Vw_Target::boot_line_has_password(); }, 0},
      {"vw_download",
       [&] {
         return Vw_Target::vw_download("hello.omf", &out[0], &out[1], &out[2],
                                       &out[3], &out[4], &out[5], &out[6]);
       },
       -1, true},
      {"vw_unload", [] { return Vw_Target::vw_unload("hello.omf"); }, -1},
      {"vw_get_reloc_info",
       [&] {
         return Vw_Target::vw_get_reloc_info("hello.omf", &out[0], &out[1],
                                             &out[2], &out[3], &out[4]);
       },
       -1},
      {"vw_get_target_config",
       [] { return Vw_Target::vw_get_target_config(0); }, -1},
      {"setup_vio",
       [] {
         // setup_vio, release_vio and spawn_target_routine give no result. Their lambdas return
         // the expected failure so that only the output and the call log decide these cases.
         Vw_Target::setup_vio();
         return int32_t(-1);
       },
       -1},
      {"release_vio",
       [] {
         Vw_Target::release_vio();
         return int32_t(-1);
       },
       -1},
      {"spawn_target_routine",
       [] {
         Vw_Target::spawn_target_routine("strlen", 0);
         return int32_t(-1);
       },
       -1},
  };
  struct Loss {
    std::function<void()> lose;
    bool attached; // still attached: a download tries again
  };
  // The losses run in order: the quit comes first, and the failed target attach is then made from
  // the quit state.
  const Loss losses[] = {
      {[] { Vw_Target::vw_quit(); }, false},
      {[] {
         simtarget::apply_description("fail-call wtxTargetAttach 1");
         client_test::capture_output();
         Vw_Target::vw_initialize("sim");
         client_test::captured_output();
       },
       true},
  };
  for (const Loss &loss : losses) {
    loss.lose();
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      // With attached set, a download would try the connection again and make calls, so that case
      // is left out here.
      if (loss.attached && c.reconnects)
        continue; // download_test covers the retry
      simtarget::clear_call_log();
      client_test::capture_output();
      // Every case must give its failure value, print nothing and reach the target server not at
      // all.
      EXPECT_EQ(c.failure, c.call());
      EXPECT_EQ("", client_test::captured_output());
      EXPECT_EQ(Strings{}, simtarget::call_log());
    }
  }
  // vw_get_symbol_value, refused without a connection, must leave the name it was given untouched.
  EXPECT_EQ("kept", name);
}

TEST_F(Client_Test, TargetConfigIsTheNinthWordOfTheServerInformation) {
  // The client is attached by the fixture, so this test expects the result 1 and exactly one
  // wtxResultFree for the server information fetched.
  EXPECT_EQ(1, Vw_Target::vw_get_target_config(0));
  EXPECT_EQ(1u, calls_named("wtxResultFree").size());
}

TEST(Cpu_Type_Names, KnownNumbersByNameOthersByNumber) {
  struct Case {
    int32_t number;
    const char *line;
  };
  const Case cases[] = {
      {1, "    Cpu type  MC68000\n"},
      {94, "    Cpu type  PPC604\n"},
      {97, "    Cpu type  PPC860\n"},
      // An unknown number is shown as the system shows numbers: a blank
      // in front of one of 0 and above, a minus sign otherwise.
      {4242, "    Cpu type  4242\n"},
      {0, "    Cpu type  0\n"},
      {-3, "    Cpu type -3\n"},
  };
  // Output is captured per case, so each printed line is compared on its own.
  for (const Case &c : cases) {
    client_test::capture_output();
    Vw_Target::print_cpu_type(c.number);
    EXPECT_EQ(c.line, client_test::captured_output());
  }
}

} // namespace
