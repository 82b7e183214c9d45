// Attaching with the target configuration, detaching, and the upload before
// the final detach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "common/d_env.h"

namespace {

using command_test::calls_named;
using command_test::Command_Test;
using command_test::Detached_Command_Test;
using command_test::printed_by;

// The exact line Initialize prints when no target name is set; tests compare whole outputs with it
// or search outputs for it.
const std::string Please_Specify =
    " Please specify target using the VXTARGET env variable \n";

// Attaches with the name given (none when absent); gives what was printed
// and whether the attach was refused with TDM_FATAL_ERROR.
struct Attach_Outcome {
  std::string printed;
  // Stays false when Initialize returns normally; any exception other than TDM_FATAL_ERROR escapes
  // to the test.
  bool refused = false;
};

class Initialize_Test : public Detached_Command_Test {
protected:
  // Target_Name is global, so each call overwrites what the previous one set; nullopt means no
  // name at all, which is a different case from the empty string used in the table test.
  Attach_Outcome initialize(const std::optional<std::string> &name) {
    Daemon_Options::Target_Name = name;
    Attach_Outcome outcome;
    outcome.printed = printed_by([&] {
      try {
        // The fixture's own record is passed, so the test can read afterwards what Initialize
        // wrote into it, even when the attach was refused.
        Target_Cmds::Initialize(config);
      } catch (const Tdm_Except::TDM_FATAL_ERROR &) {
        outcome.refused = true;
      }
    });
    return outcome;
  }
  Target_Configuration_Record config;
};

// The refusal for a missing name comes only after the record has been filled: the handshake fields
// are set while the fields preset below keep their values.
TEST_F(Initialize_Test, FillsTheConfigurationEvenWithoutATargetName) {
  config.Version = 7;
  config.No_Forced_Download = true;
  config.Processor = Processor_Kind::POWERPC604;
  config.Asynchronous_Events = true;
  config.Handshake_Byte_3 = 9;
  config.Spare_Byte_2 = 9;
  const Attach_Outcome outcome = initialize(std::nullopt);
  EXPECT_TRUE(outcome.refused);
  EXPECT_EQ(Please_Specify, outcome.printed);
  // An empty call log shows that the refusal happens before any client call.
  EXPECT_TRUE(simtarget::call_log().empty());
  // This is the same word that the step-range test labels "trap".
  EXPECT_EQ(0x7D821008u, config.Breakpoint_Instruction);
  EXPECT_EQ(64, config.Handshake_Word_1);
  EXPECT_EQ(BIG_ENDIAN_ORDER, config.Byte_Order_Code);
  EXPECT_EQ(1, config.Handshake_Word_2);
  EXPECT_EQ(1, config.Handshake_Byte_1);
  // Handshake_Byte_3 and Spare_Byte_2 were set to 9 above, so a zero sum shows that Initialize
  // rewrote these bytes as well.
  EXPECT_EQ(0, config.Handshake_Byte_2 + config.Spare_Byte_1 +
                   config.Handshake_Byte_3 + config.Handshake_Byte_4 +
                   config.Spare_Byte_2);
  // Kept as they were.
  EXPECT_EQ(7, config.Version);
  EXPECT_TRUE(config.No_Forced_Download);
  EXPECT_EQ(Processor_Kind::POWERPC604, config.Processor);
  EXPECT_TRUE(config.Asynchronous_Events);
}

TEST_F(Initialize_Test, TheNameDecidesWhatTheClientIsAsked) {
  struct Case {
    const char *what;
    std::string name;
    bool refused;
    bool client_asked;
  };
  const Case cases[] = {
      {"the simulated target", "sim", false, true},
      {"an unknown target", "board9", true, true},
      {"an explicitly empty name", "", true, true},
      {"1023 characters", std::string(1023, 'b'), true, true},
      {"1024 characters", std::string(1024, 'b'), true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the module's attach state between cases, so a successful "sim" attach does not carry
    // over into the later cases.
    Vw_Target::reset_module_state_for_tests();
    simtarget::clear_call_log();
    const Attach_Outcome outcome = initialize(c.name);
    EXPECT_EQ(c.refused, outcome.refused);
    // Any given name, even an empty one, counts as specified; only an absent name prints the
    // request for the variable.
    EXPECT_EQ(std::string::npos, outcome.printed.find(Please_Specify));
    const std::vector<std::string> attaches = calls_named("wtxToolAttach");
    if (c.client_asked) {
      ASSERT_EQ(1u, attaches.size());
      // The client receives the name quoted as given, followed by the fixed tool name, also
      // quoted.
      EXPECT_EQ("wtxToolAttach \"" + c.name + "\" \"orvoRemoteExecution\"",
                attaches[0]);
    } else {
      EXPECT_TRUE(simtarget::call_log().empty());
      // 1024 characters is the first length that is refused before the client, and this message is
      // then the only output.
      EXPECT_EQ("Target name longer than 1023 characters\n", outcome.printed);
    }
    // A refused attach prints nothing of the layer's own.
    if (c.refused && c.client_asked) {
      // rfind starting at position 0 can match only at the start, so this checks that the output
      // begins with "Orvo daemon: " and prints the output on failure.
      EXPECT_EQ(0u, outcome.printed.rfind("Orvo daemon: ", 0))
          << outcome.printed;
    }
  }
  // Announce gives 0 for a zero argument and for a negative one.
  EXPECT_EQ(0, Interface_Identity::Announce(0));
  EXPECT_EQ(0, Interface_Identity::Announce(-5));
}

class Detach_Test : public Command_Test {
protected:
  void SetUp() override {
    Command_Test::SetUp();
    // The counters are static so that the captureless hook lambda can reach them; they outlive
    // each test and are therefore reset here.
    uploads = 0;
    attached_at_upload = false;
    Data_Collection_Hooks::Hooks hooks;
    hooks.Upload_Data = [] {
      ++uploads;
      // Records the attach state at the moment of the upload, which shows whether the upload ran
      // before or after the detach.
      attached_at_upload = Vw_Target::is_attached;
    };
    Data_Collection_Hooks::Install(hooks);
  }
  static inline int uploads = 0;
  static inline bool attached_at_upload = false;
};

// Without an attach or pending data, Finish uploads nothing. After an attach with pending data, it
// uploads exactly once while still attached and then detaches.
TEST_F(Detach_Test, FinishUploadsPendingDataBeforeItDetaches) {
  Target_Cmds::Finish();
  EXPECT_EQ(0, uploads);
  EXPECT_FALSE(Vw_Target::is_attached);

  Target_Configuration_Record config;
  Target_Cmds::Initialize(config);
  Shared_State.Exe_Data_Written = true;
  Target_Cmds::Finish();
  EXPECT_EQ(1, uploads);
  EXPECT_TRUE(attached_at_upload);
  EXPECT_FALSE(Vw_Target::is_attached);
  // Finish leaves the pending-data flag set after the upload.
  EXPECT_TRUE(Shared_State.Exe_Data_Written);
}

// The throwing hook aborts Finish before its detach. Quit then detaches without running the upload
// again, or the throw would escape here, although data is still marked pending.
TEST_F(Detach_Test, AFailedUploadLeavesFinishBeforeTheDetach) {
  Data_Collection_Hooks::Hooks hooks;
  hooks.Upload_Data = [] { throw D_Env::EXIT_DAEMON_QUIETLY(); };
  Data_Collection_Hooks::Install(hooks);
  Shared_State.Exe_Data_Written = true;
  EXPECT_THROW(Target_Cmds::Finish(), D_Env::EXIT_DAEMON_QUIETLY);
  EXPECT_TRUE(Vw_Target::is_attached);
  Target_Cmds::Quit();
  EXPECT_FALSE(Vw_Target::is_attached);
}

// The first Quit detaches; the second finds nothing attached, prints nothing, does not throw and
// uploads nothing.
TEST_F(Detach_Test, QuitIgnoresAFailingDetach) {
  Target_Cmds::Quit();
  EXPECT_EQ("", printed_by([] { Target_Cmds::Quit(); }));
  EXPECT_EQ(0, uploads);
}

} // namespace
