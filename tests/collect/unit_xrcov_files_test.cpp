// Host files into target areas and back, in chunks of 496 bytes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/support/call_limit.h"
#include "tests/support/overstated_size.h"
#include "xrcov_fixture.h"

namespace {

using namespace collect_test;

// Xrcov_Test with Program_Name set to target_runner for every test here.
class Xrcov_Files_Test : public Xrcov_Test {
protected:
  void SetUp() override {
    Xrcov_Test::SetUp();
    Run_Options.Program_Name = "target_runner";
  }
};

// Prefix of the report for a file whose stat fails; each test appends the file name and what
// follows.
const char *const Stat_Line_Start = "kelvo: error during stat of file ";

// A file goes in chunks of 496 bytes, and the length it gave into the size
// word. So does a file that gives fewer bytes than its status states,
// because the status says more (a kernel attribute file states 4096 bytes)
// or because the file is cut short while it is sent: the transfer ends at
// the first read that comes short (one that kept reading at the end would
// never return).
TEST_F(Xrcov_Files_Test, AFileGoesInChunksOf496AndItsLengthIntoTheSizeWord) {
  // writes lists the expected chunk sizes at the area. 992 is two full chunks and ends with a
  // zero-length write. 600 with an overstated status stops at the short read of 104. The last case
  // cuts the file to 700 after the first write, so 496 and then 204 go.
  const struct {
    uint32_t length;
    std::vector<int32_t> writes;
    bool status_overstated;
    std::optional<uint32_t> cut_to_once_a_chunk_went;
  } cases[] = {{1000, {496, 496, 8}, false, std::nullopt},
               {992, {496, 496, 0}, false, std::nullopt},
               {1, {1}, false, std::nullopt},
               {600, {496, 104}, true, std::nullopt},
               {992, {496, 496, 0}, true, std::nullopt},
               {1000, {496, 204}, false, 700}};
  for (const auto &c : cases) {
    // Sent is what should arrive: the cut length when one is set, otherwise the full length.
    const uint32_t sent = c.cut_to_once_a_chunk_went.value_or(c.length);
    SCOPED_TRACE(std::to_string(c.length) +
                 (c.status_overstated ? ", status overstated" : "") +
                 ", sent " + std::to_string(sent));
    SetUp();
    Run_Options.Transfer_Messages = true;
    // Room for the size an overstated status states.
    area("IN", 0x10000, 6000, 5200);
    const std::vector<uint8_t> data = pattern_bytes(c.length);
    write_bytes("in.dat", data);
    lists("IN:in.dat");
    std::optional<overstated_size::Overstated_Status> status;
    // While it lives, Overstated_Status makes in.dat's status state more than the file holds.
    if (c.status_overstated)
      status.emplace("in.dat");
    if (c.cut_to_once_a_chunk_went)
      fake_cmds::after_each_write(
          [sent] { std::filesystem::resize_file("in.dat", sent); });
    Outcome o;
    {
      // Call_Limit(10) is scoped to the download alone, so the checks after it run without it.
      const test_support::Call_Limit limit(10);
      o = download();
    }
    EXPECT_EQ("", o.raised);
    EXPECT_NE(std::string::npos,
              o.output.find("End of file reached after  " +
                            std::to_string(sent) + " bytes\n"));
    EXPECT_EQ(c.writes, write_sizes(0x10000, 6000));
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + sent),
              fake_cmds::bytes(0x10000, sent));
    // The byte right after the sent data still holds Untouched, so nothing was written past the
    // length.
    EXPECT_EQ(Untouched, fake_cmds::bytes(0x10000 + sent, 1)[0]);
    // The size word holds the bytes actually sent, not the size the status states.
    EXPECT_EQ(sent, size_word("IN"));
  }
}

TEST_F(Xrcov_Files_Test,
       AFileLargerThanItsAreaPassesTheDryRunsAndStopsTheRealPass) {
  // A is a one-byte area, given the value 9 ahead of IN in the list.
  area("A", 0x2000, 1, 1);
  area("IN", 0x10000, 1200, 1000);
  // 1001 bytes against a capacity of 1000, the data area size the report shows.
  write_bytes("in.dat", pattern_bytes(1001));
  lists("A:9:IN:in.dat");
  const Outcome o = download();
  EXPECT_EQ("error (Coverage):  Data for IN won't fit\r\n"
            "input size     :  1001 bytes \r\n"
            "data area size :  1000 bytes\n"
            "EXIT_DAEMON_QUIETLY raised in process_input_file\n",
            o.output);
  EXPECT_EQ("EXIT_DAEMON_QUIETLY", o.raised);
  // A got its 9 before IN stopped the real pass; IN got no write and its size word stayed 0.
  EXPECT_EQ(9, fake_cmds::bytes(0x2000, 1)[0]);
  EXPECT_TRUE(write_sizes(0x10000, 1200).empty());
  EXPECT_EQ(0u, size_word("IN"));

  // With reports off the entry is skipped without a word and the walk goes
  // on with the next one.
  area("B", 0x2100, 1, 1);
  // After the first download ended this way, this run skips IN without output and still sets B to
  // 3.
  lists("IN:in.dat:B:3");
  const Outcome quiet = download();
  EXPECT_EQ("", quiet.output + quiet.raised);
  EXPECT_EQ(3, fake_cmds::bytes(0x2100, 1)[0]);
}

TEST_F(Xrcov_Files_Test,
       NoFileAnEmptyFileOrNoRegularFileIsTakenAsLengthZeroInEachPass) {
  // Both the directory and the fifo fail the regular-file test.
  std::filesystem::create_directory("dir");
  ASSERT_EQ(0, ::mkfifo("fifo", 0600));
  write_bytes("empty.dat", {});
  const struct {
    const char *file;
    std::string first_line;
  } cases[] = {
      {"missing.dat", std::string(Stat_Line_Start) +
                          "missing.dat - proceeding with caution...\n"},
      {"empty.dat", ""},
      {"dir", "kelvo: Warning input file dir is not a regular file\n"},
      {"fifo", "kelvo: Warning input file fifo is not a regular file\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    fake_cmds::clear_log();
    // The size word is preset to 5, so the test can show that a zero-length entry never writes it.
    area("IN", 0x10000, 16, 16, 5);
    lists(std::string("IN:") + c.file);
    const Outcome o = download();
    // Each pass, the dry run and then the real one, prints the stat or kind line (if any) and then
    // the zero-length warning, hence the output twice.
    const std::string once =
        c.first_line + "kelvo: Warning input file length of zero!\n";
    EXPECT_EQ(once + once, o.output);
    EXPECT_EQ("", o.raised);
    EXPECT_TRUE(fake_cmds::writes().empty());
    EXPECT_EQ(5u, size_word("IN"));
  }
}

TEST_F(Xrcov_Files_Test, MissingCompanionsOfAnInputArea) {
  write_bytes("in.dat", pattern_bytes(10));
  lists("IN:in.dat");

  // Only OTHER is defined, so IN is missing and each pass warns once.
  area("OTHER", 0x10000, 16, 16);
  Outcome o = download();
  EXPECT_EQ("kelvo: Warning, symbol INnot found \n"
            "kelvo: Warning, symbol INnot found \n",
            o.output + o.raised);

  // IN is defined without its capacity symbol: EXIT_DAEMON_QUIETLY is raised before any write.
  area("IN", 0x10000, 16, std::nullopt);
  o = download();
  EXPECT_EQ("EXIT_DAEMON_QUIETLY raised in process_input_file\n", o.output);
  EXPECT_EQ("EXIT_DAEMON_QUIETLY", o.raised);
  EXPECT_TRUE(fake_cmds::writes().empty());

  // Fresh state for the last case: IN with a capacity but no IN__SIZE warns once and still writes
  // the ten bytes.
  SetUp();
  write_bytes("in.dat", pattern_bytes(10));
  lists("IN:in.dat");
  area("IN", 0x10000, 16, 16, std::nullopt);
  o = download();
  EXPECT_EQ("kelvo: Warning, symbol IN__SIZEnot found \n", o.output + o.raised);
  EXPECT_EQ(pattern_bytes(10), fake_cmds::bytes(0x10000, 10));
}

// No descriptor can be had while it lives (so an open fails with EMFILE,
// for the super-user too, while stat still works).
class No_Descriptors {
public:
  // Keeps the old limits and sets only the soft limit to zero; the destructor puts the saved
  // limits back.
  No_Descriptors() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit none = saved_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~No_Descriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  No_Descriptors(const No_Descriptors &) = delete;
  No_Descriptors &operator=(const No_Descriptors &) = delete;

private:
  // Limits read at construction and restored on destruction.
  rlimit saved_{};
};

TEST_F(Xrcov_Files_Test, AFileThatCannotBeOpenedIsReportedInTheRealPassOnly) {
  write_bytes("in.dat", pattern_bytes(10));
  area("IN", 0x10000, 16, 16);
  lists("IN:in.dat");
  // The limit is held only inside the lambda, so the checks after run() can open files again.
  const Outcome o = run([] {
    No_Descriptors none;
    Host_Xrcov::Download_Data("p.zef");
  });
  // The stat line and the EMFILE open error appear once in all, not once per pass.
  EXPECT_EQ(std::string(Stat_Line_Start) +
                "in.dat - proceeding with caution...Error in open - errno is "
                "EMFILE\n",
            o.output + o.raised);
  EXPECT_TRUE(fake_cmds::writes().empty());
}

TEST_F(Xrcov_Files_Test,
       AFileThatGrowsDuringTheTransferSendsNoMoreThanItsMeasuredSize) {
  area("IN", 0x10000, 2000, 1000);
  write_bytes("in.dat", pattern_bytes(600));
  lists("IN:in.dat");
  // After each target write, 496 more bytes are appended, so the file outgrows the size measured
  // at the start.
  fake_cmds::after_each_write([] {
    std::ofstream grow("in.dat", std::ios::binary | std::ios::app);
    grow << std::string(496, 'x');
  });
  const Outcome o = download();
  EXPECT_EQ("", o.output + o.raised);
  // Only the 600 bytes measured at the start go: 496, then 104.
  EXPECT_EQ((std::vector<int32_t>{496, 104}), write_sizes(0x10000, 2000));
  EXPECT_EQ(600u, size_word("IN"));
  EXPECT_EQ(Untouched, fake_cmds::bytes(0x10000 + 600, 1)[0]);
}

TEST_F(Xrcov_Files_Test, AFailedTargetWriteKeepsTheChunksBeforeIt) {
  area("IN", 0x10000, 1200, 1000);
  write_bytes("in.dat", pattern_bytes(1000));
  // The second chunk's write, at 0x10000 + 496 = 66032, fails.
  fake_cmds::fail_writes(0x10000 + 496, 1);
  lists("IN:in.dat");
  const Outcome o = download();
  EXPECT_EQ("=> error writing memory.  Addr:  66032  count:  496\r\n"
            "BAD_COV_TARGET_WRITE raised in write_target_symbol_value\n"
            "BAD_COV_TARGET_WRITE raised in process_input_file\n",
            o.output);
  EXPECT_EQ("BAD_COV_TARGET_WRITE", o.raised);
  // The first chunk stays in target memory, and Exe_Data_Written stays false.
  EXPECT_EQ(pattern_bytes(496), fake_cmds::bytes(0x10000, 496));
  EXPECT_FALSE(Shared_State.Exe_Data_Written);
}

TEST_F(Xrcov_Files_Test, AnAreaGoesIntoItsFileInChunksAfterTheDryRunEmptiedIt) {
  Run_Options.Transfer_Messages = true;
  // OUT holds 1000 bytes of data; the fifth argument seeds its size word.
  area("OUT", 0x10000, 1200, std::nullopt, 1000);
  fake_cmds::put(0x10000, pattern_bytes(1000));
  write_bytes("out.dat", pattern_bytes(50));
  lists(std::nullopt, "OUT:out.dat");
  // The download's dry run creates out.dat afresh, dropping its 50 bytes.
  ASSERT_EQ("", download().raised);
  EXPECT_TRUE(file_bytes("out.dat").empty());

  fake_cmds::clear_log();
  const Outcome o = upload();
  EXPECT_EQ("", o.raised);
  // 103E7 is the last address read, 0x10000 + 1000 - 1.
  EXPECT_EQ("ORVO_PRODUCT_EXE_READ is OUT:out.dat\n"
            "<name> is OUT\n"
            "<value> is out.dat\n"
            "value token is a filename!\n"
            "uploading OUT   10000 . .    103E7\n"
            "End of file reached after  1000 bytes\n",
            o.output);
  std::vector<int32_t> reads;
  for (const auto &a : fake_cmds::reads())
    if (a.address >= 0x10000)
      reads.push_back(a.count);
  // Reads at or above the area start: 496, 496 and 8 for 1000 bytes.
  EXPECT_EQ((std::vector<int32_t>{496, 496, 8}), reads);
  EXPECT_EQ(pattern_bytes(1000), file_bytes("out.dat"));
}

TEST_F(Xrcov_Files_Test, ASizeOfZeroOrLessLeavesAnEmptyFile) {
  Run_Options.Verbose = true;
  // Size 0 prints FFFF and -5 prints FFFA, each 0x10000 + size - 1; both leave out.dat empty.
  for (int32_t size : {0, -5}) {
    SCOPED_TRACE(size);
    area("OUT", 0x10000, 16, std::nullopt, size);
    lists(std::nullopt, "OUT:out.dat");
    ASSERT_EQ("", download().raised);
    // Two bytes written after the dry run show that the upload empties the file even with nothing
    // to copy.
    write_bytes("out.dat", {1, 2});
    const Outcome o = upload();
    EXPECT_EQ("uploading OUT   10000 . .     " +
                  std::string(size == 0 ? "FFFF" : "FFFA") + "\n",
              o.output + o.raised);
    EXPECT_TRUE(file_bytes("out.dat").empty());
  }
}

TEST_F(Xrcov_Files_Test, OutputAreasWithoutTheirSymbolsOrUnreadable) {
  lists(std::nullopt, "OUT:out.dat");
  // No area: nothing printed, no file.
  Outcome o = download();
  EXPECT_EQ("", o.output + o.raised);
  EXPECT_FALSE(std::filesystem::exists("out.dat"));

  // No size word: fatal in the dry run already.
  area("OUT", 0x10000, 16, std::nullopt, std::nullopt);
  o = download();
  EXPECT_EQ("EXIT_DAEMON_QUIETLY raised in process_output_file\n", o.output);
  EXPECT_EQ("EXIT_DAEMON_QUIETLY", o.raised);

  // A size word that cannot be read: ignored, the line left open.
  SetUp();
  lists(std::nullopt, "OUT:out.dat");
  area("OUT", 0x10000, 16, std::nullopt, 4);
  fake_cmds::fail_reads(symbol("OUT__SIZE"), 4);
  o = download();
  // The failed read of OUT__SIZE is reported with its address and length 4. The line ends without
  // a newline, and out.dat is never made.
  EXPECT_EQ("kelvo: BAD_COV_TARGET_READ  " +
                std::to_string(symbol("OUT__SIZE")) +
                "  4\n Ignored, Symbol OUT__SIZE not found in executable ",
            o.output + o.raised);
  EXPECT_FALSE(std::filesystem::exists("out.dat"));
}

TEST_F(Xrcov_Files_Test, AFailedChunkReadKeepsWhatWasCopiedBeforeIt) {
  area("OUT", 0x10000, 1200, std::nullopt, 1000);
  fake_cmds::put(0x10000, pattern_bytes(1000));
  // The second chunk's read fails. The first 496 bytes are already in out.dat, and the upload ends
  // without raising.
  fake_cmds::fail_reads(0x10000 + 496, 1);
  lists(std::nullopt, "OUT:out.dat");
  ASSERT_EQ("", download().raised);
  const Outcome o = upload();
  EXPECT_EQ("kelvo: BAD_COV_TARGET_READ  66032  496\n"
            " Ignored, Symbol OUT not found in executable ",
            o.output + o.raised);
  EXPECT_EQ(pattern_bytes(496), file_bytes("out.dat"));
}

TEST_F(Xrcov_Files_Test, AFileThatCannotBeCreatedStopsTheDryRun) {
  area("OUT", 0x10000, 16, std::nullopt, 4);
  // A path under a missing directory makes the create in the dry run fail with ENOENT.
  lists(std::nullopt, "OUT:no/such/dir/out.dat");
  const Outcome o = download();
  EXPECT_EQ("Error in open - errno is ENOENT\n"
            "DO_NOT_PROCEED raised in process_output_file\n",
            o.output);
  EXPECT_EQ("DO_NOT_PROCEED", o.raised);
  EXPECT_FALSE(Shared_State.Exe_Data_Written);
}

TEST_F(Xrcov_Files_Test, AFailedHostWriteIsAFatalReport) {
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  area("OUT", 0x10000, 16, std::nullopt, 4);
  // /dev/full accepts the open but fails every write with ENOSPC.
  lists(std::nullopt, "OUT:/dev/full");
  ASSERT_EQ("", download().raised);
  const Outcome o = upload();
  EXPECT_EQ("error (Coverage):  Error in write of /dev/full - errno is ENOSPC\n"
            "EXIT_DAEMON_QUIETLY raised in process_output_file\n",
            o.output);
  EXPECT_EQ("EXIT_DAEMON_QUIETLY", o.raised);
}

TEST_F(Xrcov_Files_Test, AReadAreaSizeAboveTheLimitIsReportedAndNotFollowed) {
  // One byte over Largest_Read_Area: 16777217 against a limit of 16777216.
  area("OUT", 0x10000, 16, std::nullopt, Host_Xrcov::Largest_Read_Area + 1);
  lists(std::nullopt, "OUT:out.dat");
  ASSERT_EQ("", download().raised); // the dry run does not use the size
  write_bytes("out.dat", {1});
  fake_cmds::clear_log();
  const Outcome o = upload();
  EXPECT_EQ("error (Coverage):  Size ( 16777217) of OUT is above the limit of "
            "16777216 bytes.\n"
            "EXIT_DAEMON_QUIETLY raised in process_output_file\n",
            o.output);
  EXPECT_EQ(std::vector<uint8_t>{1}, file_bytes("out.dat"));
  // Only one read, of the size word: the area itself is not read, and out.dat keeps its byte.
  EXPECT_EQ(1u, fake_cmds::reads().size());
}

} // namespace
