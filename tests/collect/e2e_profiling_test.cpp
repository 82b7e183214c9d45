// Profiling end to end: the first download switches the example's profiling
// on and gives it its code range, the program counts, and "mon.out" holds
// the header and the counters.
#include <cstring>

#include "e2e_fixture.h"

namespace {

using namespace collect_test;

using Profiling_E2e_Test = Collect_E2e_Test;

// Reads a 4-byte word at the given offset in host byte order; memcpy avoids an unaligned access.
int32_t host_word(const std::vector<uint8_t> &bytes, std::size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The counters follow the 16-byte header at 2 bytes each, so counter i starts at offset 16 + 2i.
int32_t counter(const std::vector<uint8_t> &mon, std::size_t i) {
  uint16_t v;
  std::memcpy(&v, mon.data() + 16 + 2 * i, 2);
  return v;
}

TEST_F(Profiling_E2e_Test,
       TheDownloadSwitchesProfilingOnAndMonOutHoldsTheCounts) {
  Run_Options.Profiling = true;
  Run_Options.Verbose = true;
  ASSERT_EQ(0, download("profiled"));
  Target_Cmds::Reloc_Info reloc;
  ASSERT_EQ(0, Target_Cmds::Get_Reloc_Info(image("profiled"), reloc));
  EXPECT_EQ(0x001C0000u, reloc.Text);
  EXPECT_EQ(1, target_bytes("PROFILE_ENABLED", 1)[0]);
  EXPECT_EQ(reloc.Text, target_word("PROFILE_PC_START"));
  // PROFILE_PC_END is one past the relocated text, that is, text start plus text size.
  EXPECT_EQ(reloc.Text + reloc.Text_Size, target_word("PROFILE_PC_END"));

  run_to_exit("profiled");
  const Outcome o = run([] { Host_Prof::Write_Mon_Out(); });
  // The 300 counters take two reads, which gives a single dot.
  EXPECT_EQ("reading profile counts\n.\n", o.output);
  EXPECT_EQ("", o.raised);

  const std::vector<uint8_t> mon = file_bytes("mon.out");
  // The file holds the 16-byte header and then 300 two-byte counters.
  ASSERT_EQ(16u + 2 * 300, mon.size());
  EXPECT_EQ(0, host_word(mon, 0));
  // The second header word is the number of counters times the bytes per count, here 300 × 4.
  EXPECT_EQ(300 * 4, host_word(mon, 4));
  EXPECT_EQ(300, host_word(mon, 8));
  EXPECT_EQ(60, host_word(mon, 12));
  EXPECT_EQ(1, counter(mon, 0));      // one run of main
  EXPECT_EQ(5, counter(mon, 1));      // five turns of the loop
  EXPECT_EQ(0x1234, counter(mon, 2)); // bytes 12 34 on the target
  // The target holds 12 34; the first byte of counter 2 in the file is 0x34, so the file is in the
  // host's low-byte-first order.
  EXPECT_EQ(0x34, mon[16 + 4]);
  for (std::size_t i = 3; i < 300; ++i)
    ASSERT_EQ(0, counter(mon, i)) << i;
}

TEST_F(Profiling_E2e_Test,
       WithoutProfilingTheDownloadSwitchesTheProgramsProfilingOff) {
  ASSERT_EQ(0, download("profiled"));
  EXPECT_EQ(0, target_bytes("PROFILE_ENABLED", 1)[0]);
  EXPECT_EQ(0u, target_word("PROFILE_PC_START"));
  run_to_exit("profiled");
  // With profiling off, counters 0 and 1 stay zero and counter 2 keeps its preset value 0x1234.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0x12, 0x34}),
            target_bytes("profile_counters", 6));
}

TEST_F(Profiling_E2e_Test,
       ProfilingAProgramWithoutTheVariablesFailsItsDownload) {
  Run_Options.Profiling = true;
  const Outcome o = run([this] { download("hello"); });
  EXPECT_EQ("MISSING_PROFILE_SYMBOLS", o.raised);
  // A download that raised leaves the data-written flag unset.
  EXPECT_FALSE(Shared_State.Exe_Data_Written);
}

} // namespace
