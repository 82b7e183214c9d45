// zentha's command line, the target-name lookup and the hexadecimal values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/d_env.h"
#include "common/run_options.h"
#include "common/shared_state.h"
#include "config/config_binding.h"
#include "daemon_options/daemon_options.h"
#include "target_client/message_log.h"
#include "tests/support/scoped_work_directory.h"

namespace {

// Spaces around the digits are allowed, a tab is not; leading zeros do not count toward the
// eight-digit limit, so "000000010000" is read but "00123456789" and "100000000" are refused;
// eight digits above 7FFFFFFF wrap to negative values; a prefix or a sign is refused.
TEST(HexValue, ReadsAndRefusesAsTheCommandLinesNeed) {
  struct Case {
    const char *text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"100", 0x100},
      {"10000", 65536},
      {"000000010000", 65536},
      {"  ff  ", 255},
      {"aBcD", 0xABCD},
      {"0", 0},
      {"0000", 0},
      {"7FFFFFFF", 0x7FFFFFFF},
      {"FFFFFFFF", -1},
      {"80000000", INT32_MIN},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"0x100", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"123456789", std::nullopt},
      {"1 2", std::nullopt},
      {"g", std::nullopt},
      {"\t1", std::nullopt},
      {"  0001  ", 1},
      {"0000FFFFFFFF", -1},
      {"00000000", 0},
      {"00123456789", std::nullopt},
      {"100000000", std::nullopt},
      {"-0", std::nullopt},
      {"ff ff", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Hex_Value(c.text), c.value) << '"' << c.text << '"';
}

// The daemon's options and the state they set, as at start-up, in a
// working directory of the test's own.
class DaemonArgs : public ::testing::Test {
protected:
  // Each global that parsing sets is reset here, so no test sees flags left over from another.
  void SetUp() override {
    ::unsetenv("VXTARGET");
    Message_Log::Reset_For_Tests();
    Daemon_Options::Target_Name.reset();
    Daemon_Options::Spin_At_Start = false;
    Daemon_Options::U_Option = false;
    Config_Binding::Is_Orvo = false;
    Run_Options.Stack_Size = 0;
    Shared_State.Force_Download = false;
  }
  void TearDown() override { Message_Log::Reset_For_Tests(); }

  // Parses the arguments after "/opt/bin/zentha"; gives what was printed.
  // Sets quiet_end when the parse ended with EXIT_DAEMON_QUIETLY.
  std::string parse(std::vector<const char *> args) {
    // The program path comes first, as in a real argv; the usage line quotes it back.
    args.insert(args.begin(), "/opt/bin/zentha");
    quiet_end = false;
    testing::internal::CaptureStdout();
    // The parser ends a quiet exit by throwing EXIT_DAEMON_QUIETLY; catching it here lets the
    // captured output still be returned.
    try {
      Daemon_Options::Parse_Daemon_Args(static_cast<int>(args.size()),
                                        args.data());
    } catch (const D_Env::EXIT_DAEMON_QUIETLY &) {
      quiet_end = true;
    }
    return testing::internal::GetCapturedStdout();
  }

  test_support::Scoped_Work_Directory work_directory_;
  bool quiet_end = false;
  static constexpr const char *usage =
      "Usage: /opt/bin/zentha [-p] [-t] [-is_orvo] [-F] [-d] "
      "[-N Tornado target name]\n";
};

TEST_F(DaemonArgs, FlagsTakeEffect) {
  Message_Log::Daemon_Verbose = false;
  // All the flags in one parse, with no output. The -S value is hexadecimal, so "10000" gives a
  // stack size of 65536.
  EXPECT_EQ(parse({"-t", "-F", "-d", "-u", "-Xs", "-is_orvo", "-S", "10000"}),
            "");
  EXPECT_TRUE(Message_Log::Replay_Mode);
  EXPECT_FALSE(Message_Log::Record_Mode);
  EXPECT_TRUE(Shared_State.Force_Download);
  EXPECT_TRUE(Message_Log::No_Timeout);
  EXPECT_TRUE(Daemon_Options::U_Option);
  EXPECT_TRUE(Daemon_Options::Spin_At_Start);
  EXPECT_TRUE(Config_Binding::Is_Orvo);
  EXPECT_EQ(Run_Options.Stack_Size, 65536);
  EXPECT_FALSE(quiet_end);
}

TEST_F(DaemonArgs, TargetNameFromEnvironmentThenOption) {
  // With VXTARGET unset, and then set to the empty string, no target name is set; an empty -N, by
  // contrast, does set one.
  EXPECT_EQ(parse({}), "");
  EXPECT_FALSE(Daemon_Options::Target_Name.has_value());

  ::setenv("VXTARGET", "", 1);
  parse({});
  EXPECT_FALSE(Daemon_Options::Target_Name.has_value());

  ::setenv("VXTARGET", "board7", 1);
  parse({});
  EXPECT_EQ(Daemon_Options::Target_Name, "board7");

  // Only -N prints the node line; a name from the environment is taken silently.
  EXPECT_EQ(parse({"-N", "sim"}), "VxWorks target node: sim\n");
  EXPECT_EQ(Daemon_Options::Target_Name, "sim");

  // An empty -N counts as set; a value beginning with "-" is a name too.
  parse({"-N", ""});
  EXPECT_EQ(Daemon_Options::Target_Name, "");
  EXPECT_EQ(parse({"-N", "-p"}), "VxWorks target node: -p\n");
  EXPECT_EQ(Daemon_Options::Target_Name, "-p");
  // No parse in this test used -p, so the traffic log stays closed.
  EXPECT_FALSE(Message_Log::Log_Open);
}

TEST_F(DaemonArgs, UnknownArgumentsCostOneUsageLine) {
  // Unknown arguments print the usage line once per parse, and the known flags around them still
  // take effect.
  EXPECT_EQ(parse({"-help", "-F", "extra"}), usage);
  EXPECT_TRUE(Shared_State.Force_Download);
  EXPECT_FALSE(quiet_end);
  // Each parse may show it once again.
  EXPECT_EQ(parse({"-q"}), usage);
}

// A missing or bad value prints its message followed by the usage line, then ends quietly; an
// unknown argument before it adds one more usage line first.
TEST_F(DaemonArgs, MissingOrBadValuesEndQuietly) {
  struct Case {
    std::vector<const char *> args;
    std::string output;
  };
  const Case cases[] = {
      {{"-N"}, std::string("-N requires option\n") + usage},
      {{"-x", "-N"}, std::string(usage) + "-N requires option\n" + usage},
      {{"-S"}, std::string("-S requires option\n") + usage},
      {{"-x", "-S"}, std::string(usage) + "-S requires option\n" + usage},
      {{"-x", "-S", "0x1"},
       std::string(usage) + "-S: bad stack size: 0x1\n" + usage},
      {{"-S", "0x10000"}, std::string("-S: bad stack size: 0x10000\n") + usage},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(parse(c.args), c.output);
    EXPECT_TRUE(quiet_end);
  }
  // No case gives a valid size, so Stack_Size keeps the 0 that SetUp set.
  EXPECT_EQ(Run_Options.Stack_Size, 0);
}

TEST_F(DaemonArgs, TrafficLogOpenedOnceOnly) {
  // -p opens from_tdm.dat in the test's working directory; the reset closes it so the next parse
  // starts with no log open.
  EXPECT_EQ(parse({"-p"}), "");
  EXPECT_TRUE(Message_Log::Log_Open);
  EXPECT_TRUE(std::filesystem::exists("from_tdm.dat"));
  Message_Log::Reset_For_Tests();

  // A second -p in the same parse finds the file open, reports it and ends quietly.
  EXPECT_EQ(parse({"-p", "-p"}),
            "=> file \"from_tdm.dat\" is already open\r\n");
  EXPECT_TRUE(quiet_end);
}

} // namespace
