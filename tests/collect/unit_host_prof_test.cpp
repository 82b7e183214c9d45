// Profiling and "mon.out" over the stand-in command layer: exact target
// accesses, the counters' chunks and dots, and the sizes that must not be
// followed.
#include <cstring>
#include <functional>

#include "allocation_watch.h"
#include "collect_fixture.h"
#include "failing_close.h"
#include "fake_target_cmds.h"

namespace {

using namespace collect_test;

// Fake addresses of the profiling variables, one word apart starting at 0x1000; the switch uses
// the first byte of its word.
constexpr uint32_t Enabled = 0x1000;
constexpr uint32_t Pc_Start = 0x1004;
constexpr uint32_t Pc_End = 0x1008;
constexpr uint32_t Counts_Base = 0x100C;
constexpr uint32_t Counts_Size = 0x1010;
constexpr uint32_t Bytes_Per_Count = 0x1014;
constexpr uint32_t Frequency = 0x1018;
// The counter array sits well apart from the variables, which lets counter_read_sizes tell the
// reads apart by address.
constexpr uint32_t Counters = 0x20000;

int32_t host_word(const std::vector<uint8_t> &bytes, std::size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

class Host_Prof_Test : public Collect_Test {
protected:
  void SetUp() override {
    Collect_Test::SetUp();
    fake_cmds::reset();
  }

  // A program with every profiling variable, Counters counters holding
  // 0x0100 + i, and the frequency when given.
  void define_program(int32_t counters, int32_t bytes_per_count,
                      std::optional<int32_t> frequency = 60) {
    const struct {
      const char *name;
      uint32_t address;
    } symbols[] = {{"PROFILE_ENABLED", Enabled},
                   {"PROFILE_PC_START", Pc_Start},
                   {"PROFILE_PC_END", Pc_End},
                   {"PROFILE_COUNTS_BASE", Counts_Base},
                   {"PROFILE_COUNTS_SIZE", Counts_Size},
                   {"PROFILE_BYTES_PER_COUNT", Bytes_Per_Count}};
    for (const auto &s : symbols)
      fake_cmds::define(s.name, s.address);
    // 0x1C bytes cover all seven variables, 0x1000..0x101B, as zeros.
    fake_cmds::map(Enabled, 0x1C);
    fake_cmds::put_word(Counts_Base, Counters);
    fake_cmds::put_word(Counts_Size, uint32_t(counters));
    fake_cmds::put_word(Bytes_Per_Count, uint32_t(bytes_per_count));
    if (frequency) {
      fake_cmds::define("PROFILE_FREQUENCY", Frequency);
      fake_cmds::put_word(Frequency, uint32_t(*frequency));
    }
    // At most 2000 counters are mapped, so a forged huge count maps no huge memory. Counter i
    // holds 0x01 + i/256 then i & 0xFF; for example, 300 gives 02 2C.
    for (int32_t i = 0; i < std::min(counters, 2000); ++i)
      fake_cmds::put(Counters + 2 * uint32_t(i),
                     {uint8_t(0x01 + i / 256), uint8_t(i)});
    // The first field is the text start and the last, 0x400, the text size, giving PROFILE_PC_END
    // 0x00100400.
    fake_cmds::set_reloc({0x00100000, 0x00108000, 0x0010C000, 0, 0x400});
  }

  // Reads at or above Counters are counter reads; the variables lie below it.
  static std::vector<int32_t> counter_read_sizes() {
    std::vector<int32_t> sizes;
    for (const fake_cmds::Access &a : fake_cmds::reads())
      if (a.address >= Counters)
        sizes.push_back(a.count);
    return sizes;
  }
};

TEST_F(Host_Prof_Test,
       EnablingWritesTheCodeRangeThenTheSwitchOnceInTheProcess) {
  define_program(16, 4);
  const Outcome first = run([] { Host_Prof::Start_Profiling("p.zef", true); });
  EXPECT_EQ("", first.output + first.raised);
  const auto writes = fake_cmds::writes();
  ASSERT_EQ(3u, writes.size());
  EXPECT_EQ(Pc_Start, writes[0].address);
  EXPECT_EQ(4, writes[0].count);
  EXPECT_EQ(Pc_End, writes[1].address);
  EXPECT_EQ(Enabled, writes[2].address);
  EXPECT_EQ(1, writes[2].count);
  EXPECT_EQ(0x00100000u, fake_cmds::word(Pc_Start));
  EXPECT_EQ(0x00100400u, fake_cmds::word(Pc_End));
  EXPECT_EQ(1, fake_cmds::bytes(Enabled, 1)[0]);

  // A second start in the same process touches the target not at all.
  fake_cmds::clear_log();
  Host_Prof::Start_Profiling("other.zef", false);
  EXPECT_TRUE(fake_cmds::accesses().empty());
}

TEST_F(Host_Prof_Test, DisablingWritesOnlyTheSwitch) {
  define_program(16, 4);
  fake_cmds::put(Enabled, {1});
  Host_Prof::Start_Profiling("p.zef", false);
  const auto writes = fake_cmds::writes();
  ASSERT_EQ(1u, writes.size());
  EXPECT_EQ(Enabled, writes[0].address);
  EXPECT_EQ(0, fake_cmds::bytes(Enabled, 1)[0]);
  EXPECT_EQ(0u, fake_cmds::word(Pc_Start));
}

TEST_F(Host_Prof_Test, MissingSymbolsRaiseOnlyWhenEnablingAndUseUpTheOneCall) {
  for (bool enable : {false, true}) {
    SCOPED_TRACE(enable);
    Host_Prof::Reset_State_For_Tests();
    fake_cmds::reset();
    define_program(16, 4);
    // With one variable missing, the program counts as not set up for profiling.
    fake_cmds::undefine("PROFILE_BYTES_PER_COUNT");
    const Outcome o = run([&] { Host_Prof::Start_Profiling("p.zef", enable); });
    EXPECT_EQ("", o.output);
    EXPECT_EQ(enable ? "MISSING_PROFILE_SYMBOLS" : "", o.raised);
    EXPECT_TRUE(fake_cmds::writes().empty());

    // Even with every variable back, the first call was used up, so this call writes nothing.
    define_program(16, 4);
    Host_Prof::Start_Profiling("p.zef", true);
    EXPECT_TRUE(fake_cmds::writes().empty());
  }
}

TEST_F(Host_Prof_Test, WithoutRelocationInformationProfilingStaysOff) {
  define_program(16, 4);
  fake_cmds::clear_reloc();
  const Outcome o = run([] { Host_Prof::Start_Profiling("dir/p.zef", true); });
  EXPECT_EQ("Failed to obtain relocation information for file dir/p.zef\n"
            "No profiling done.\n",
            o.output);
  EXPECT_EQ("", o.raised);
  EXPECT_TRUE(fake_cmds::writes().empty());
}

TEST_F(Host_Prof_Test, MonOutHoldsTheHeaderThenTheCountersInHostOrder) {
  define_program(16, 4, 60);
  // Counter 0 is set to 0x1234, stored big-endian on the target.
  fake_cmds::put(Counters, {0x12, 0x34});
  Host_Prof::Start_Profiling("p.zef", true);
  const Outcome o = run([] { Host_Prof::Write_Mon_Out(); });
  EXPECT_EQ("", o.output + o.raised);
  const std::vector<uint8_t> mon = file_bytes("mon.out");
  ASSERT_EQ(16u + 2 * 16, mon.size());
  EXPECT_EQ(0, host_word(mon, 0));
  EXPECT_EQ(16 * 4, host_word(mon, 4));
  EXPECT_EQ(16, host_word(mon, 8));
  EXPECT_EQ(60, host_word(mon, 12));
  // In the file the low byte comes first.
  EXPECT_EQ(0x34, mon[16]);
  EXPECT_EQ(0x12, mon[17]);
  EXPECT_EQ(0x05, mon[16 + 2 * 5]); // counter 5: bytes 01 05 on the target
  EXPECT_EQ(0x01, mon[16 + 2 * 5 + 1]);
  // Writing mon.out frees exactly one target address, 16 below the counters base.
  EXPECT_EQ(std::vector<uint32_t>{Counters - 16}, fake_cmds::frees());
}

} // namespace

namespace {

// One chunking case: the counter count, the expected byte size of each counter read, and the
// expected dots.
struct Chunk_Case {
  int32_t counters;
  std::vector<int32_t> reads;
  std::string dots;
};

TEST_F(Host_Prof_Test, CountersComeInReadsOf248WithADotBeforeEveryThird) {
  // Each read takes up to 248 two-byte counters, 496 bytes. Zero counters cause no read but still
  // print one dot. 249 counters end with a 2-byte read, and 744 counters take three reads and
  // print two dots.
  const Chunk_Case cases[] = {{0, {}, "."},
                              {248, {496}, "."},
                              {249, {496, 2}, "."},
                              {744, {496, 496, 496}, ".."},
                              {992, {496, 496, 496, 496}, ".."}};
  Run_Options.Verbose = true;
  for (const Chunk_Case &c : cases) {
    SCOPED_TRACE(c.counters);
    Host_Prof::Reset_State_For_Tests();
    fake_cmds::reset();
    define_program(c.counters, 2);
    Host_Prof::Start_Profiling("p.zef", true);
    fake_cmds::clear_log();
    const Outcome o = run([] { Host_Prof::Write_Mon_Out(); });
    EXPECT_EQ("reading profile counts\n" + c.dots + "\n", o.output);
    EXPECT_EQ(c.reads, counter_read_sizes());
    const std::vector<uint8_t> mon = file_bytes("mon.out");
    ASSERT_EQ(16u + 2 * std::size_t(c.counters), mon.size());
    // Counter 300 starts at offset 16 + 600, low byte first.
    if (c.counters > 300) { // counter 300 is 0x022C on the target
      EXPECT_EQ(0x2C, mon[16 + 600]);
    }
  }
}

TEST_F(Host_Prof_Test, WithoutAFrequencySymbolTheFrequencyIsZeroAndNotRead) {
  // 4 counters at 8 bytes per count give the 32 in the second header word.
  define_program(4, 8, std::nullopt);
  Host_Prof::Start_Profiling("p.zef", true);
  fake_cmds::clear_log();
  Host_Prof::Write_Mon_Out();
  for (const fake_cmds::Access &a : fake_cmds::reads())
    EXPECT_NE(Frequency, a.address);
  const std::vector<uint8_t> mon = file_bytes("mon.out");
  EXPECT_EQ(32, host_word(mon, 4));
  EXPECT_EQ(0, host_word(mon, 12));
}

TEST_F(Host_Prof_Test,
       AFailedOrShortCounterReadLeavesAnOldMonOutAndFreesNothing) {
  for (bool short_read : {false, true}) {
    SCOPED_TRACE(short_read);
    Host_Prof::Reset_State_For_Tests();
    fake_cmds::reset();
    define_program(300, 4);
    // With 300 counters, the second read starts at Counters + 496; it either comes back one byte
    // short or fails.
    if (short_read)
      fake_cmds::short_reads(Counters + 496, 1);
    else
      fake_cmds::fail_reads(Counters + 496, 2);
    // The old file must survive, so mon.out is not touched until every counter is read.
    write_bytes("mon.out", {'o', 'l', 'd'});
    Host_Prof::Start_Profiling("p.zef", true);
    const Outcome o = run([] { Host_Prof::Write_Mon_Out(); });
    EXPECT_EQ("BAD_PROFILE_TARGET_READ", o.raised);
    EXPECT_EQ((std::vector<uint8_t>{'o', 'l', 'd'}), file_bytes("mon.out"));
    EXPECT_TRUE(fake_cmds::frees().empty());
  }
}

TEST_F(Host_Prof_Test, AnOldMonOutIsReplacedWhole) {
  define_program(2, 4);
  write_bytes("mon.out", pattern_bytes(100));
  Host_Prof::Start_Profiling("p.zef", true);
  Host_Prof::Write_Mon_Out();
  EXPECT_EQ(20u, file_bytes("mon.out").size());
}

// A forged header case; reported tells whether a message is printed before the raise.
struct Bad_Header {
  int32_t counters;
  int32_t bytes_per_count;
  bool reported;
};

TEST_F(Host_Prof_Test,
       CountsThatDescribeNoCodeRangeAreRefusedBeforeAnyCounterIsRead) {
  // The cases are a negative count, a negative bytes per count, and 2^20 × 2^12 = 2^32. Then there
  // are two counts above the limit; only these two print the message.
  const Bad_Header cases[] = {
      {-1, 4, false},
      {1000, -4, false},
      {1 << 20, 1 << 12, false}, // the length overflows 32 bits
      {Host_Prof::Largest_Counts_Size + 1, 1, true},
      {0x7FFFFFF8, 0, true}, // counters + 8 would overflow too
  };
  for (const Bad_Header &c : cases) {
    SCOPED_TRACE(c.counters);
    Host_Prof::Reset_State_For_Tests();
    fake_cmds::reset();
    define_program(c.counters, c.bytes_per_count);
    Host_Prof::Start_Profiling("p.zef", true);
    // Resetting here counts only Write_Mon_Out's allocations; the bound shows that no buffer was
    // sized from the forged count.
    allocation_watch::reset();
    const Outcome o = run([] { Host_Prof::Write_Mon_Out(); });
    EXPECT_EQ("CONSTRAINT_ERROR", o.raised);
    EXPECT_EQ(c.reported
                  ? "PROFILE_COUNTS_SIZE of " + std::to_string(c.counters) +
                        " counters is above the limit of 4194304; "
                        "mon.out not written\n"
                  : "",
              o.output);
    EXPECT_TRUE(counter_read_sizes().empty());
    EXPECT_LT(allocation_watch::largest(), 100000u);
    EXPECT_FALSE(std::filesystem::exists("mon.out"));
    EXPECT_TRUE(fake_cmds::frees().empty());
  }
}

TEST_F(Host_Prof_Test, WithoutProfilingSetUpNothingIsReadWrittenOrFreed) {
  // Never started, or started on a program without the variables.
  for (bool started : {false, true}) {
    SCOPED_TRACE(started);
    Host_Prof::Reset_State_For_Tests();
    fake_cmds::reset();
    if (started)
      Host_Prof::Start_Profiling("p.zef", false);
    const Outcome o = run([] { Host_Prof::Write_Mon_Out(); });
    EXPECT_EQ("No program was set up for profiling: mon.out not written\n",
              o.output);
    EXPECT_EQ("", o.raised);
    EXPECT_TRUE(fake_cmds::accesses().empty());
    EXPECT_TRUE(fake_cmds::frees().empty());
    EXPECT_FALSE(std::filesystem::exists("mon.out"));
  }
}

TEST_F(Host_Prof_Test, AMonOutThatCannotBeWrittenIsAHostFailure) {
  const std::pair<const char *, std::function<void()>> cases[] = {
      {"a folder in its place",
       [] {
         std::filesystem::create_directory("mon.out");
         // The sub-folder keeps mon.out a non-empty folder, which cannot be opened for writing as
         // a file.
         std::filesystem::create_directory("mon.out/x");
       }},
      // What was written may not have reached the file.
      {"its close fails", [] { failing_close::Arm("mon.out"); }},
  };
  for (const auto &[what, prepare] : cases) {
    SCOPED_TRACE(what);
    // SetUp runs again for each case: a fresh working directory, a reset state and an empty fake.
    SetUp();
    define_program(2, 4);
    Host_Prof::Start_Profiling("p.zef", true);
    prepare();
    const Outcome o = run([] { Host_Prof::Write_Mon_Out(); });
    EXPECT_EQ("system_error", o.raised);
    EXPECT_TRUE(fake_cmds::frees().empty());
  }
  // Only the second case arms the close, so exactly one close failed.
  EXPECT_EQ(1, failing_close::Failed());
}

} // namespace
