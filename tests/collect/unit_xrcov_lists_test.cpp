// The transfer lists: the walk, numbers into their areas, the segment
// starts, the dry runs and the flag that says there is data to read back.
#include "xrcov_fixture.h"

namespace {

using namespace collect_test;

using Xrcov_Lists_Test = Xrcov_Test;

// With both lists unset, the write list's notice appears twice, once for the dry run and once for
// the real pass, around the read list's one notice. Nothing on the target is read or written, not
// even the defined and mapped segment start, yet the download is still marked written.
TEST_F(Xrcov_Lists_Test,
       WithNeitherListNothingIsTouchedAndTheDownloadCompletes) {
  Run_Options.Program_Name = "target_runner";
  Run_Options.Transfer_Messages = true;
  fake_cmds::define("__TEXT_START__", 0x5000);
  fake_cmds::map(0x5000, 4);
  const Outcome o = download();
  EXPECT_EQ("$ORVO_PRODUCT_EXE_WRITE is not set!\n"
            "$ORVO_PRODUCT_EXE_READ is not set!\n"
            "$ORVO_PRODUCT_EXE_WRITE is not set!\n",
            o.output);
  EXPECT_EQ("", o.raised);
  EXPECT_TRUE(fake_cmds::accesses().empty());
  EXPECT_TRUE(Shared_State.Exe_Data_Written);
}

// A set but empty write list still writes each defined segment-start symbol with its relocation
// word: the text start gets the first word, 0x00100000, and the bss start the third, 0x0010C000.
// No data start is defined, so the word between them stays 0.
TEST_F(Xrcov_Lists_Test, AnEmptyWriteListStillWritesTheSegmentStartsThatExist) {
  fake_cmds::define("__TEXT_START__", 0x5000);
  fake_cmds::define("__BSS_START__", 0x5008);
  fake_cmds::map(0x5000, 12);
  lists("");
  const Outcome o = download(); // as zentha: progress lines always
  EXPECT_EQ("downloading __TEXT_START__    5000 . .     5003\n"
            "downloading __BSS_START__    5008 . .     500B\n",
            o.output);
  EXPECT_EQ(0x00100000u, fake_cmds::word(0x5000));
  EXPECT_EQ(0u, fake_cmds::word(0x5004));
  EXPECT_EQ(0x0010C000u, fake_cmds::word(0x5008));
}

// Without relocation words, two lines are printed, nothing is raised, and the download is still
// marked written.
TEST_F(Xrcov_Lists_Test, WithoutRelocationInformationTheDownloadGoesOn) {
  fake_cmds::clear_reloc();
  lists("");
  const Outcome o = download();
  EXPECT_EQ("Failed to obtain relocation information\n"
            "Coverage cannot be performed\n",
            o.output + o.raised);
  EXPECT_TRUE(Shared_State.Exe_Data_Written);
}

// The write list is walked, with its detail lines, on the dry run and again on the real pass, and
// the read list's notice comes between them; only the real pass prints a progress line. The value
// 16#FF# lands as 255, and the __SIZE word becomes the width, 4.
TEST_F(Xrcov_Lists_Test, DetailLinesFollowEveryWalkAndProgressOnlyTheRealPass) {
  Run_Options.Program_Name = "target_runner";
  Run_Options.Transfer_Messages = true;
  area("A", 0x2000, 4, 4);
  lists("A:16#FF#");
  const Outcome o = download();
  EXPECT_EQ("ORVO_PRODUCT_EXE_WRITE is A:16#FF#\n"
            "<name> is A\n"
            "<value> is 16#FF#\n"
            "$ORVO_PRODUCT_EXE_READ is not set!\n"
            "ORVO_PRODUCT_EXE_WRITE is A:16#FF#\n"
            "<name> is A\n"
            "<value> is 16#FF#\n"
            "downloading A    2000 . .     2003\n",
            o.output);
  EXPECT_EQ(255u, fake_cmds::word(0x2000));
  EXPECT_EQ(4u, size_word("A"));
}

// For this program name, a progress line needs Verbose or Transfer_Messages. SetUp is not run
// between cases, so area and lists redefine the same symbols each time.
TEST_F(Xrcov_Lists_Test, TheRunnerShowsProgressOnlyWithVerboseOrDetails) {
  const struct {
    bool verbose, details;
    bool progress;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
  for (const auto &c : cases) {
    Run_Options.Program_Name = "target_runner";
    Run_Options.Verbose = c.verbose;
    Run_Options.Transfer_Messages = c.details;
    area("A", 0x2000, 4, 4);
    lists("A:1");
    const Outcome o = download();
    EXPECT_EQ(c.progress, o.output.find("downloading A") != std::string::npos)
        << c.verbose << c.details;
  }
}

// Each case puts one number into an area: the width stored as NAME__MAX, the literal, the bytes
// expected at the area's start, and whether the multi-byte warning is expected.
struct Width_Case {
  int32_t width;
  const char *value;
  std::vector<uint8_t> written;
  bool warned;
};

// Widths 1, 2 and 4 are written without a warning; with width 4, 16#01020304# lands as 1, 2, 3, 4.
// Widths 3, 8 and 496 warn and are written low byte first with zeros after, so 16#010203# in three
// bytes is 3, 2, 1. Each case makes one write of exactly the width, leaves the next byte Untouched
// and sets __SIZE to the width.
TEST_F(Xrcov_Lists_Test, NumbersTakeTheirAreasWidthAndFillItWithNoStaleBytes) {
  const Width_Case cases[] = {
      {1, "42", {0x2A}, false},
      {2, "65535", {0xFF, 0xFF}, false},
      {4, "16#01020304#", {1, 2, 3, 4}, false},
      {3, "16#010203#", {3, 2, 1}, true},
      {8, "16#01020304#", {4, 3, 2, 1, 0, 0, 0, 0}, true},
      {496, "7",
       [] {
         std::vector<uint8_t> v(496, 0);
         v[0] = 7;
         return v;
       }(),
       true},
  };
  for (const Width_Case &c : cases) {
    SCOPED_TRACE(c.width);
    SetUp();
    area("N", 0x2000, 500, c.width);
    lists(std::string("N:") + c.value);
    // Because the buffer holds 0x55, any zero in the written bytes must come from the fill and not
    // from leftover buffer contents.
    Host_Xrcov::Transfer_Buffer.fill(0x55); // stale contents of earlier use
    const Outcome o = download();
    EXPECT_EQ("", o.raised);
    const std::string warning = "error (Coverage):  Warning: Multi-byte value "
                                "encountered; N may not be loaded onto target "
                                "correctly\n";
    EXPECT_EQ(c.warned, o.output.find(warning) != std::string::npos)
        << o.output;
    EXPECT_EQ(c.written, fake_cmds::bytes(0x2000, uint32_t(c.width)));
    EXPECT_EQ(Untouched, fake_cmds::bytes(0x2000 + uint32_t(c.width), 1)[0]);
    EXPECT_EQ(uint32_t(c.width), size_word("N"));
    EXPECT_EQ((std::vector<int32_t>{c.width}), write_sizes(0x2000, 500));
  }
}

// The dry run settles fit: 65536 does not fit in 2 bytes, and widths 0 and -3 fit nothing, not
// even 0. The fatal report raises before any write, so B, though first in the list, is not
// written, and the download is not marked written.
TEST_F(Xrcov_Lists_Test, ANumberTooWideForItsAreaStopsTheDownloadInTheDryRun) {
  const struct {
    int32_t width;
    const char *value;
    const char *report;
  } cases[] = {
      {2, "65536", "Value ( 65536) will not fit in  2 bytes."},
      {0, "1", "Value ( 1) will not fit in  0 bytes."},
      {-3, "0", "Value ( 0) will not fit in -3 bytes."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    SetUp();
    area("B", 0x3000, 4, 1);
    area("N", 0x2000, 4, c.width);
    lists(std::string("B:1:N:") + c.value);
    const Outcome o = download();
    EXPECT_EQ(std::string("error (Coverage):  ") + c.report + "\n", o.output);
    EXPECT_EQ("EXIT_DAEMON_QUIETLY", o.raised);
    EXPECT_TRUE(fake_cmds::writes().empty());
    EXPECT_FALSE(Shared_State.Exe_Data_Written);
  }
  // Once reports are off, the same condition is silent and abandons the
  // transfer.
  const Outcome o = download();
  EXPECT_EQ("", o.output);
  EXPECT_EQ("DO_NOT_PROCEED", o.raised);
}

// The value 5 fits in 497 bytes, so the width only warns. The refusal then carries the write
// routine's message yet comes before B, first in the list, is written, so it is raised in the dry
// run.
TEST_F(Xrcov_Lists_Test,
       AWidthAbove496IsFoundInTheDryRunBeforeAnythingIsWritten) {
  area("B", 0x3000, 4, 1);
  area("N", 0x2000, 4, 497);
  lists("B:1:N:5");
  const Outcome o = download();
  EXPECT_EQ("error (Coverage):  Warning: Multi-byte value encountered; N may "
            "not be loaded onto target correctly\n"
            "CONSTRAINT_ERROR raised in write_target_symbol_value\n",
            o.output);
  EXPECT_EQ("CONSTRAINT_ERROR", o.raised);
  EXPECT_TRUE(fake_cmds::writes().empty());
  EXPECT_FALSE(Shared_State.Exe_Data_Written);
}

// An empty name stops the walk without error, so B after a double colon is never written, and a
// trailing colon ends the list cleanly. A name with no value is malformed and raises
// DO_NOT_PROCEED before A is written. The download is marked written only when nothing was raised.
TEST_F(Xrcov_Lists_Test,
       AnEmptyNameEndsTheListAndANameWithoutValueIsMalformed) {
  const struct {
    const char *list;
    bool a_written, b_written;
    const char *output;
    const char *raised;
  } cases[] = {
      {"A:1::B:2", true, false, "", ""},
      {"A:1:", true, false, "", ""},
      {"A:1:B:2", true, true, "", ""},
      {"A", false, false, "Malformed ENV variable - missing <value> for <A>\n",
       "DO_NOT_PROCEED"},
      {"A:", false, false, "Malformed ENV variable - missing <value> for <A>\n",
       "DO_NOT_PROCEED"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.list);
    SetUp();
    Run_Options.Program_Name = "target_runner"; // no progress lines
    area("A", 0x2000, 1, 1);
    area("B", 0x2100, 1, 1);
    lists(c.list);
    const Outcome o = download();
    EXPECT_EQ(c.output, o.output);
    EXPECT_EQ(c.raised, o.raised);
    EXPECT_EQ(c.a_written, fake_cmds::bytes(0x2000, 1)[0] != Untouched);
    EXPECT_EQ(c.b_written, fake_cmds::bytes(0x2100, 1)[0] != Untouched);
    EXPECT_EQ(*c.raised == '\0', Shared_State.Exe_Data_Written);
  }
}

// An undefined A or A__MAX ends the walk at A without a message, so neither A nor B is written. An
// undefined A__SIZE ends the walk only after A gets its 7. In each case nothing is raised, and the
// data start still gets the second relocation word, 0x00108000.
TEST_F(Xrcov_Lists_Test,
       AMissingAreaOrWidthEndsTheListSilentlyAMissingSizeAfterTheWrite) {
  for (const char *missing : {"A", "A__MAX", "A__SIZE"}) {
    SCOPED_TRACE(missing);
    SetUp();
    area("A", 0x2000, 1, 1);
    area("B", 0x2100, 1, 1);
    fake_cmds::define("__DATA_START__", 0x5000);
    fake_cmds::map(0x5000, 4);
    fake_cmds::undefine(missing);
    write_bytes("in.dat", {1, 2, 3});
    lists("A:7:B:2:IN:in.dat");
    const Outcome o = download();
    EXPECT_EQ("", o.raised);
    EXPECT_EQ("downloading __DATA_START__    5000 . .     5003\n",
              o.output.substr(o.output.find("downloading __DATA")));
    EXPECT_EQ(std::string(missing) == "A__SIZE" ? 7 : Untouched,
              fake_cmds::bytes(0x2000, 1)[0]);
    EXPECT_EQ(Untouched, fake_cmds::bytes(0x2100, 1)[0]);
    EXPECT_EQ(0x00108000u, fake_cmds::word(0x5000));
  }
}

// A number as a read-list value is a fatal report, and no write happens even though the write list
// is valid. Literals that start with a digit but are not valid integers, or that exceed
// 2147483647, raise CONSTRAINT_ERROR before any read or write on the target.
TEST_F(Xrcov_Lists_Test,
       ReadListNumbersAndBadLiteralsStopTheDownloadBeforeAnyWrite) {
  area("A", 0x2000, 1, 1);
  lists("A:1", "OUT:5");
  Outcome o = download();
  EXPECT_EQ("error (Coverage):  Value (5) must be a filename!\n", o.output);
  EXPECT_EQ("EXIT_DAEMON_QUIETLY", o.raised);
  EXPECT_TRUE(fake_cmds::writes().empty());

  for (const char *literal : {"0x10", "12abc", "2147483648"}) {
    SetUp();
    area("A", 0x2000, 1, 1);
    lists(std::string("A:") + literal);
    o = download();
    EXPECT_EQ("CONSTRAINT_ERROR", o.raised) << literal;
    EXPECT_TRUE(fake_cmds::accesses().empty()) << literal;
    EXPECT_FALSE(Shared_State.Exe_Data_Written);
  }
}

// "-5" and ".5" do not start with a digit, so each is taken as a file name; its failed stat is
// reported and the download goes on.
TEST_F(Xrcov_Lists_Test, OnlyALeadingDigitMakesANumber) {
  area("A", 0x2000, 1, 1);
  lists("A:-5:A:.5");
  const Outcome o = download();
  EXPECT_NE(std::string::npos,
            o.output.find("kelvo: error during stat of file -5 - proceeding"));
  EXPECT_NE(std::string::npos,
            o.output.find("kelvo: error during stat of file .5 - proceeding"));
  EXPECT_EQ("", o.raised);
}

// OUT has no __MAX and a __SIZE of 4, so the download only creates an empty out.dat. Each upload
// reads the 4 bytes that __SIZE gives, not the area's 8, and writes them out again; removing the
// file first shows that the second round reads back too.
TEST_F(Xrcov_Lists_Test, EveryUploadReadsTheAreasBackAgain) {
  area("OUT", 0x2000, 8, std::nullopt, 4);
  fake_cmds::put(0x2000, {'a', 'b', 'c', 'd'});
  lists(std::nullopt, "OUT:out.dat");
  ASSERT_EQ("", download().raised);
  EXPECT_TRUE(file_bytes("out.dat").empty());
  for (int round = 0; round < 2; ++round) {
    std::filesystem::remove("out.dat");
    const Outcome o = upload();
    EXPECT_EQ("uploading OUT    2000 . .     2003\n", o.output + o.raised);
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', 'd'}),
              file_bytes("out.dat"));
    EXPECT_TRUE(Shared_State.Exe_Data_Written);
  }
}

} // namespace
