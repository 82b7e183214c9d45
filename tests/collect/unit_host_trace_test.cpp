// The trace switch over images written for the test, and the trace buffer
// dump over the stand-in command layer.
#include "allocation_watch.h"
#include "collect/zef.h"
#include "collect_fixture.h"
#include "failing_close.h"
#include "fake_target_cmds.h"
#include "fixtures/zef_image_writer.h"

namespace {

using namespace collect_test;

// Symbols an image must hold to count as linked for tracing. image() places them 4 bytes apart
// from 0x4000 in this order, so the sixth, __Q_I_TRACE_EVENT_RECORD_SIZE, lands at 0x4014, while
// AUTO_TRACE always sits at Auto_Trace.
const std::vector<std::string> Trace_Names = {"__Q_I_TRACE_EVENT_BUFFER",
                                              "__Q_I_TRACE_EVENT_BUFFER_SIZE",
                                              "__Q_I_TRACE_EVENT_BUFFER_INDEX",
                                              "__Q_I_TRACE_WRAP_AROUND",
                                              "__Q_I_TRACE_LOG_OVERFLOWED",
                                              "__Q_I_TRACE_EVENT_RECORD_SIZE",
                                              "AUTO_TRACE"};
// Address of the switch byte that Start_Trace sets; in decimal it is 16416, the address printed in
// the write-failure report below.
constexpr uint32_t Auto_Trace = 0x4020;

// Opening of the report for an image that lacks the trace symbols; each test appends the line that
// names the image.
const std::string Warning_Start =
    "Warning:\n"
    "You have the trace environment variable set (ORVO_TRACE or "
    "AUTOMATIC_TRACE) \n";

class Trace_Switch_Test : public Collect_Test {
protected:
  // Each test starts with an empty fake command log, Auto_Trace mapped on the fake target and
  // tracing asked for, so Start_Trace has a switch to set.
  void SetUp() override {
    Collect_Test::SetUp();
    fake_cmds::reset();
    fake_cmds::map(Auto_Trace, 1);
    Run_Options.Auto_Trace = true;
  }

  // An image in target byte order with these symbols, 0x4000 + 4 i each
  // (AUTO_TRACE at Auto_Trace), written into the working directory.
  std::string image(const std::string &file, std::vector<std::string> names) {
    zef_fixture::Image image;
    uint32_t value = 0x4000;
    for (std::string &name : names) {
      // AUTO_TRACE keeps its fixed address, but value still advances past it, so any name placed
      // after it keeps its 4-byte slot.
      image.symbols.push_back(
          {name, name == "AUTO_TRACE" ? Auto_Trace : value});
      value += 4;
    }
    // Written big-endian, as the target byte order named in the comment above.
    write_bytes(file, zef_fixture::write_image(image, zef_fixture::Order::Big));
    return file;
  }

  static Outcome start(const std::string &file) {
    // run() collects what the call prints and the name of what it raises into an Outcome.
    return run([&] { Host_Trace::Start_Trace(file); });
  }
};

TEST_F(Trace_Switch_Test,
       TheSwitchWritesOneByteOfOneAndTheEarlierImageComesBack) {
  Zef::Zef_File earlier;
  Zef::Open(image("earlier.zef", {"x"}), true, earlier);
  Zef::Set_Current(earlier);
  // The switch takes the symbols from traced.zef and writes the byte; afterwards earlier must be
  // the current file again.
  const Outcome o = start(image("traced.zef", Trace_Names));
  EXPECT_EQ("", o.output + o.raised);
  ASSERT_EQ(1u, fake_cmds::writes().size());
  EXPECT_EQ(Auto_Trace, fake_cmds::writes()[0].address);
  EXPECT_EQ(1, fake_cmds::writes()[0].count);
  EXPECT_EQ(1, fake_cmds::bytes(Auto_Trace, 1)[0]);
  // 0x4000 is the first name's slot and 0x4014 the sixth's, so the table is filled by name from
  // the image.
  EXPECT_EQ(0x4000u, Host_Trace::Trace_Symbols[Host_Trace::EVENT_BUFFER]);
  EXPECT_EQ(0x4014u, Host_Trace::Trace_Symbols[Host_Trace::EVENT_RECORD_SIZE]);
  EXPECT_EQ(earlier, Zef::Current_File);
  EXPECT_TRUE(Run_Options.Auto_Trace);

  // Only the first call of the process acts.
  fake_cmds::clear_log();
  // The same image a second time, with no Reset_State_For_Tests in between, leaves the target
  // untouched.
  EXPECT_EQ("", start("traced.zef").output);
  EXPECT_TRUE(fake_cmds::accesses().empty());
}

TEST_F(Trace_Switch_Test,
       AnImageNotLinkedForTracingGetsTheWarningAndTracingGoesOff) {
  // First every name but AUTO_TRACE (the last entry), then no symbols at all; either way the image
  // counts as not linked for tracing.
  for (const auto &names :
       {std::vector<std::string>(Trace_Names.begin(), Trace_Names.end() - 1),
        std::vector<std::string>{}}) {
    // SetUp turns tracing back on and clears the fake log, and Reset_State_For_Tests lets the
    // switch act once more.
    SetUp();
    Host_Trace::Reset_State_For_Tests();
    Zef::Zef_File earlier;
    Zef::Open(image("earlier.zef", {"x"}), true, earlier);
    Zef::Set_Current(earlier);
    const Outcome o = start(image("dir_plain.zef", names));
    EXPECT_EQ(Warning_Start +
                  "and the load module dir_plain.zef was not linked for "
                  "tracing.\n",
              o.output);
    EXPECT_EQ("", o.raised);
    EXPECT_FALSE(Run_Options.Auto_Trace);
    EXPECT_TRUE(fake_cmds::writes().empty());
    EXPECT_NE(earlier, Zef::Current_File); // the new image stays current
  }
}

TEST_F(Trace_Switch_Test,
       AnImageWhoseCloseFailsIsOneThatCouldNotBeOpenedAndStartsNoTrace) {
  Zef::Zef_File earlier;
  Zef::Open(image("earlier.zef", {"x"}), true, earlier);
  Zef::Set_Current(earlier);
  // failing_close makes the close of traced.zef fail. Start_Trace then reports it as an image it
  // could not open, leaves every Trace_Symbols entry zero and keeps Auto_Trace on.
  failing_close::Arm(image("traced.zef", Trace_Names));
  const Outcome o = start("traced.zef");
  EXPECT_EQ(1, failing_close::Failed());
  EXPECT_EQ("error opening executable file: traced.zef\n", o.output);
  EXPECT_EQ("", o.raised);
  EXPECT_TRUE(fake_cmds::accesses().empty());
  EXPECT_EQ(earlier, Zef::Current_File);
  for (uint32_t symbol : Host_Trace::Trace_Symbols)
    EXPECT_EQ(0u, symbol);
  EXPECT_TRUE(Run_Options.Auto_Trace);
  // The switch is used up: the same image, now closed without a fault, does
  // not start a trace later in the process.
  EXPECT_EQ("", start("traced.zef").output);
  EXPECT_TRUE(fake_cmds::accesses().empty());
}

TEST_F(Trace_Switch_Test, TheFirstOfTwoSymbolsOfOneNameWins) {
  std::vector<std::string> names = Trace_Names;
  // A second __Q_I_TRACE_EVENT_BUFFER_INDEX put at the front takes 0x4000, and the original moves
  // to 0x400C. Expecting 0x4000 shows the first match is kept.
  names.insert(names.begin(), "__Q_I_TRACE_EVENT_BUFFER_INDEX");
  start(image("twice.zef", names));
  EXPECT_EQ(0x4000u, Host_Trace::Trace_Symbols[Host_Trace::EVENT_BUFFER_INDEX]);
}

TEST_F(Trace_Switch_Test,
       WithTracingAlreadyOffTheSymbolsAreFoundAndNothingWritten) {
  // With tracing already off, the symbols are still read, but the switch byte is left alone.
  Run_Options.Auto_Trace = false;
  start(image("traced.zef", Trace_Names));
  EXPECT_EQ(Auto_Trace,
            Host_Trace::Trace_Symbols[Host_Trace::AUTO_TRACE_SWITCH]);
  EXPECT_TRUE(fake_cmds::writes().empty());
}

TEST_F(Trace_Switch_Test,
       LoadOnlyAndKernelImagesUseUpTheSwitchWithoutOpeningAnything) {
  // Load-only mode, or a name ending in lower-case krn.zef (with or without a directory), skips
  // the open. KRN.ZEF, krn.zef.bak and krn are opened, do not exist, and get the open error. In
  // every case a later start of traced.zef does nothing.
  const struct {
    const char *file;
    bool load_only;
    bool opened;
  } cases[] = {
      {"traced.zef", true, false},  {"x/mykrn.zef", false, false},
      {"krn.zef", false, false},    {"KRN.ZEF", false, true},
      {"krn.zef.bak", false, true}, {"krn", false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    // The previous case used the switch up, so each case needs a fresh one.
    Host_Trace::Reset_State_For_Tests();
    Run_Options.Load_Only = c.load_only;
    // traced.zef exists in every case, so the closing start of it is a real traced image that the
    // used-up switch must ignore.
    image("traced.zef", Trace_Names);
    const Outcome o = start(c.file);
    EXPECT_EQ(c.opened && std::string(c.file) != "traced.zef"
                  ? std::string("error opening executable file: ") + c.file +
                        "\n"
                  : "",
              o.output);
    EXPECT_TRUE(fake_cmds::writes().empty());
    EXPECT_EQ("", start("traced.zef").output); // the switch is used up
    EXPECT_TRUE(fake_cmds::writes().empty());
  }
}

TEST_F(Trace_Switch_Test,
       AnImageTheReaderRefusesOrAFailedWritePassesToTheCaller) {
  // Sixty zero bytes are not a readable image; the reader's error passes up as BAD_ZEF_FILE.
  write_bytes("bad.zef", std::vector<uint8_t>(60, 0));
  Outcome o = start("bad.zef");
  EXPECT_EQ("BAD_ZEF_FILE", o.raised);

  Host_Trace::Reset_State_For_Tests();
  // The one-byte write at Auto_Trace fails. The report gives its address in decimal, 16416 =
  // 0x4020, and BAD_TRACE_TARGET_WRITE is raised.
  fake_cmds::fail_writes(Auto_Trace, 1);
  o = start(image("traced.zef", Trace_Names));
  EXPECT_EQ("=> error writing memory.  Addr:  16416  count:  1\r\n", o.output);
  EXPECT_EQ("BAD_TRACE_TARGET_WRITE", o.raised);
}

// ------------------------------------------------------------------ dump --

constexpr uint32_t Wrap = 0x5000;
// Fake layout of the trace description: the wrap and overflow flags as single bytes at 0x5000 and
// 0x5001, then four-byte words for size, index, buffer address and record size. The records
// themselves start at Records.
constexpr uint32_t Overflowed = 0x5001;
constexpr uint32_t Size = 0x5004;
constexpr uint32_t Index = 0x5008;
constexpr uint32_t Buffer = 0x500C;
constexpr uint32_t Record_Size = 0x5010;
constexpr uint32_t Records = 0x20000;

class Trace_Dump_Test : public Collect_Test {
protected:
  // Points each trace symbol the dump reads at the fake layout and names the output file.
  void SetUp() override {
    Collect_Test::SetUp();
    fake_cmds::reset();
    using namespace Host_Trace;
    Trace_Symbols[WRAP_AROUND] = Wrap;
    Trace_Symbols[LOG_OVERFLOWED] = Overflowed;
    Trace_Symbols[EVENT_BUFFER_SIZE] = Size;
    Trace_Symbols[EVENT_BUFFER_INDEX] = Index;
    Trace_Symbols[EVENT_BUFFER] = Buffer;
    Trace_Symbols[EVENT_RECORD_SIZE] = Record_Size;
    Run_Options.Trace_File_Name = "trace.log";
  }

  // A buffer of Count records of Bytes bytes, record i filled with i.
  void buffer(bool wrap, bool overflowed, int32_t count, int32_t index,
              int32_t bytes) {
    // Both flags sit in consecutive bytes from Wrap; a set overflow flag is stored as 7, not 1.
    fake_cmds::put(Wrap, {uint8_t(wrap), uint8_t(overflowed ? 7 : 0)});
    fake_cmds::put_word(Size, uint32_t(count));
    fake_cmds::put_word(Index, uint32_t(index));
    // The buffer word holds the address where the records start.
    fake_cmds::put_word(Buffer, Records);
    fake_cmds::put_word(Record_Size, uint32_t(bytes));
    // At most 2000 records are filled, and none when bytes is zero or less, so the oversized and
    // negative cases keep fake memory small. Record i is filled with byte value i, wrapping at
    // 256.
    for (int32_t i = 1; i <= std::min(count, 2000) && bytes > 0; ++i)
      fake_cmds::put(Records + uint32_t((i - 1) * bytes),
                     std::vector<uint8_t>(std::size_t(bytes), uint8_t(i)));
  }

  // Expected file body: one record of Bytes bytes for each entry of order, filled with that
  // record's number.
  static std::vector<uint8_t> records(std::vector<int> order, int32_t bytes) {
    std::vector<uint8_t> all;
    for (int i : order)
      all.insert(all.end(), std::size_t(bytes), uint8_t(i));
    return all;
  }

  // Expected marker: Bytes long, first two bytes 2 and 108, the rest zero; with Bytes 1 only the 2
  // is kept.
  static std::vector<uint8_t> marker(int32_t bytes) {
    std::vector<uint8_t> m(std::size_t(bytes), 0);
    m[0] = 2;
    if (bytes > 1)
      m[1] = 108;
    return m;
  }

  static Outcome dump() {
    return run([] { Host_Trace::Dump_Trace(); });
  }

  // Sizes of the reads inside the record area, leaving out the description reads below 0x20000.
  static std::vector<int32_t> record_reads() {
    std::vector<int32_t> sizes;
    for (const auto &a : fake_cmds::reads())
      if (a.address >= Records)
        sizes.push_back(a.count);
    return sizes;
  }
};

TEST_F(Trace_Dump_Test,
       TheRecordsGoOldestFirstBehindAMarkerWhenWrappedAndOverflowed) {
  // Index is the 1-based next record. Wrapped and overflowed with index 3 of 5 gives the marker,
  // then 3..5, then 1..2; any other flag mix reads only 1..index-1. Wrapped and overflowed with
  // index 1 or 6 gives the marker, then 1..5 in order.
  const struct {
    bool wrap, overflowed;
    int32_t index;
    std::vector<int> order;
  } cases[] = {
      {true, true, 3, {3, 4, 5, 1, 2}}, {true, false, 3, {1, 2}},
      {false, true, 3, {1, 2}},         {false, false, 3, {1, 2}},
      {true, true, 1, {1, 2, 3, 4, 5}}, {true, true, 6, {1, 2, 3, 4, 5}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.wrap << c.overflowed << c.index);
    buffer(c.wrap, c.overflowed, 5, c.index, 40);
    const Outcome o = dump();
    EXPECT_EQ("", o.output + o.raised);
    std::vector<uint8_t> expected;
    if (c.wrap && c.overflowed)
      expected = marker(40);
    const std::vector<uint8_t> body = records(c.order, 40);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(expected, file_bytes("trace.log"));
  }
}

// Each read holds whole records and at most 496 bytes. 10-byte records go 49 to a read, so 100
// records are read as 490, 490 and 20. 496-byte records go one per read, and two 1-byte records
// fit in one read of 2.
TEST_F(Trace_Dump_Test, WholeRecordsPerReadOfAtMost496Bytes) {
  const struct {
    int32_t count, bytes;
    std::vector<int32_t> reads;
  } cases[] = {
      {100, 10, {490, 490, 20}}, {3, 496, {496, 496, 496}}, {2, 1, {2}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    fake_cmds::clear_log();
    // Index count+1, not wrapped, means every record was logged exactly once.
    buffer(false, false, c.count, c.count + 1, c.bytes);
    const Outcome o = dump();
    EXPECT_EQ("", o.output + o.raised);
    EXPECT_EQ(c.reads, record_reads());
    EXPECT_EQ(std::size_t(c.count * c.bytes), file_bytes("trace.log").size());
  }
}

TEST_F(Trace_Dump_Test, TheMarkerIsTheRunTimeRecordCutOrPaddedToTheRecordSize) {
  // Record sizes 1, 40 and 64 show the marker cut down to one byte or padded with zeros.
  for (int32_t bytes : {1, 40, 64}) {
    buffer(true, true, 2, 1, bytes);
    dump();
    const std::vector<uint8_t> file = file_bytes("trace.log");
    EXPECT_EQ(marker(bytes),
              std::vector<uint8_t>(file.begin(), file.begin() + bytes));
  }
}

TEST_F(Trace_Dump_Test, ABigBufferIsCopiedWholeAndWrittenInPieces) {
  // 1000 records of 40 bytes: the file holds all 40000 bytes, and its last byte is record 1000's
  // fill, 1000 mod 256 = 232.
  buffer(false, false, 1000, 1001, 40);
  ASSERT_EQ("", dump().raised);
  const std::vector<uint8_t> file = file_bytes("trace.log");
  ASSERT_EQ(40000u, file.size());
  EXPECT_EQ(1000 % 256, file[39999]);
}

TEST_F(Trace_Dump_Test,
       DescriptionsThatCannotBeFollowedAreReportedAndNothingIsRead) {
  // A record size of 497 exceeds one 496-byte read. A record size of zero or less is a failure to
  // access. A count above Largest_Buffer_Size or below zero is refused by range. None of these
  // reads a record, allocates from the count, or touches trace.log.
  const struct {
    int32_t count, bytes;
    std::string output;
  } cases[] = {
      {100, 497,
       "Internal Software Error: target buffer too small to read trace "
       "buffer\n"},
      {100, 0,
       "Failure to access trace buffers.\nEvent_buffer_size =         100\n"},
      {100, -40,
       "Failure to access trace buffers.\nEvent_buffer_size =         100\n"},
      {Host_Trace::Largest_Buffer_Size + 1, 40,
       "Trace buffer size of 262145 records is outside 0 .. 262144; trace not "
       "read\n"},
      {-1, 40,
       "Trace buffer size of-1 records is outside 0 .. 262144; trace not "
       "read\n"},
  };
  // A one-byte file whose survival shows the dump never opened it for writing.
  write_bytes("trace.log", {9});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    fake_cmds::clear_log();
    buffer(true, true, c.count, 2, c.bytes);
    allocation_watch::reset();
    const Outcome o = dump();
    EXPECT_EQ(c.output, o.output);
    EXPECT_EQ("", o.raised);
    EXPECT_TRUE(record_reads().empty());
    // Staying under 100000 bytes shows nothing was allocated from the refused count times the
    // record size, such as 262145 * 40.
    EXPECT_LT(allocation_watch::largest(), 100000u);
    EXPECT_EQ(std::vector<uint8_t>{9}, file_bytes("trace.log"));
  }
}

TEST_F(Trace_Dump_Test, AnIndexOutsideTheBufferIsRefusedBeforeTheFileIsOpened) {
  write_bytes("trace.log", {9});
  for (bool flags : {false, true}) {
    // Index 7 with five records unwrapped, and index 0 wrapped, both fall outside 1 .. count+1.
    // Each raises CONSTRAINT_ERROR and leaves trace.log as it was.
    buffer(flags, flags, 5, flags ? 0 : 7, 40);
    fake_cmds::clear_log();
    const Outcome o = dump();
    EXPECT_EQ("CONSTRAINT_ERROR", o.raised) << flags;
    EXPECT_EQ(std::vector<uint8_t>{9}, file_bytes("trace.log"));
  }
  EXPECT_TRUE(record_reads().empty()); // index 0 is refused before any read
}

TEST_F(Trace_Dump_Test, VerboseLinesAndNoFileWhenNothingWasLogged) {
  Run_Options.Verbose = true;
  write_bytes("trace.log", {9});
  // Index 1, not wrapped, means no record was logged: verbose mode says so and trace.log stays
  // untouched.
  buffer(false, false, 5, 1, 40);
  Outcome o = dump();
  EXPECT_EQ("Reading trace buffer: \nNo events logged\n", o.output + o.raised);
  EXPECT_EQ(std::vector<uint8_t>{9}, file_bytes("trace.log"));

  buffer(true, true, 5, 3, 40);
  o = dump();
  EXPECT_EQ("Reading trace buffer: ..\n", o.output + o.raised);
}

TEST_F(Trace_Dump_Test, AConfigurationThatCannotBeReadEndsTheDumpQuietly) {
  buffer(false, false, 5, 3, 40);
  // The four-byte index word cannot be read. The dump ends without raising and without creating
  // trace.log, and prints a line only in verbose mode.
  fake_cmds::fail_reads(Index, 4);
  for (bool verbose : {false, true}) {
    Run_Options.Verbose = verbose;
    const Outcome o = dump();
    EXPECT_EQ(verbose ? "Problem reading trace configuration\n" : "",
              o.output + o.raised);
    EXPECT_FALSE(std::filesystem::exists("trace.log"));
  }
}

TEST_F(Trace_Dump_Test, LoadOnlyReadsNothing) {
  // Load-only mode returns before any target access.
  Run_Options.Load_Only = true;
  buffer(false, false, 5, 3, 40);
  EXPECT_EQ("", dump().output);
  EXPECT_TRUE(fake_cmds::accesses().empty());
}

TEST_F(Trace_Dump_Test, AFailedRecordReadOrTraceFileEndsTheDumpWithItsError) {
  buffer(false, false, 30, 20, 40);
  // A read failing inside the 19 records to be copied raises BAD_TRACE_TARGET_READ, and trace.log
  // is not created.
  fake_cmds::fail_reads(Records + 40 * 13, 1);
  Outcome o = dump();
  EXPECT_EQ("BAD_TRACE_TARGET_READ", o.raised);
  EXPECT_FALSE(std::filesystem::exists("trace.log"));

  SetUp();
  buffer(false, false, 30, 20, 40);
  // A directory under the file name makes the trace file fail to open, which raises
  // WRITE_TRACE_BUFFER_ERROR.
  std::filesystem::create_directory("trace.log");
  o = dump();
  EXPECT_EQ("WRITE_TRACE_BUFFER_ERROR", o.raised);
}

TEST_F(Trace_Dump_Test, WithoutATraceFileNameTheDefaultNameIsUsed) {
  // With no name set the dump writes LOG_FILE; index 2 gives exactly one record.
  Run_Options.Trace_File_Name.reset();
  buffer(false, false, 5, 2, 40);
  ASSERT_EQ("", dump().raised);
  EXPECT_EQ(records({1}, 40), file_bytes("LOG_FILE"));
}

} // namespace
