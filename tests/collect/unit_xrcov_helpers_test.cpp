// The transfer helpers, reports and target writes, and the readings of
// numbers and error numbers that the transfer messages use.
#include "collect/ada_integer.h"
#include "collect/errno_names.h"
#include "collect_fixture.h"
#include "fake_target_cmds.h"

namespace {

using namespace collect_test;
using Host_Xrcov::Transfer_Direction;

// SetUp runs the base fixture's setup and then resets the fake command layer, so symbols, mapped
// memory and logged accesses from one test do not reach the next.
class Xrcov_Helpers_Test : public Collect_Test {
protected:
  void SetUp() override {
    Collect_Test::SetUp();
    fake_cmds::reset();
  }
};

// Next_Token keeps no position of its own: it reads and advances the package-wide Scan_Position,
// so this helper sets it to 1, the first character, before taking calls tokens from one value.
std::vector<std::string> tokens_of(const std::string &value, int calls) {
  std::vector<std::string> tokens;
  Host_Xrcov::Scan_Position = 1;
  for (int i = 0; i < calls; ++i)
    tokens.push_back(Host_Xrcov::Next_Token(value));
  return tokens;
}

// A colon ends a token and is consumed, and once the value is spent every further call gives an
// empty token. So a trailing colon gives one empty token before the run of empties, a leading
// colon gives an empty first token, and blanks inside a token are kept, as in " V2 ".
TEST_F(Xrcov_Helpers_Test, NextTokenSplitsAtEveryColonAndThenGivesEmptyTokens) {
  const struct {
    std::string value;
    std::vector<std::string> tokens;
  } cases[] = {
      {"", {"", ""}},
      {"x", {"x", "", ""}},
      {"a:b:", {"a", "b", "", ""}},
      {":a", {"", "a", ""}},
      {"a::b", {"a", "", "b", ""}},
      {"N1:V1:N2: V2 ", {"N1", "V1", "N2", " V2 ", ""}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.tokens, tokens_of(c.value, int(c.tokens.size()))) << c.value;
}

TEST_F(Xrcov_Helpers_Test, TheScanPositionBelongsToThePackageNotToTheValue) {
  // One call on "abcdef", which has no colon, takes all six characters and leaves the position at
  // 7, one past the end.
  tokens_of("abcdef", 1);
  EXPECT_EQ(7u, Host_Xrcov::Scan_Position);
  // The position carries over to a new value: from 7, "ab" is already spent and gives an empty
  // token without moving it, while "abcdefgh" gives its last two characters.
  EXPECT_EQ("", Host_Xrcov::Next_Token("ab"));
  EXPECT_EQ(7u, Host_Xrcov::Scan_Position);
  EXPECT_EQ("gh", Host_Xrcov::Next_Token("abcdefgh"));
}

// Symbol_Address gives the defined address, 0 for an undefined symbol, and prints nothing either
// way.
TEST_F(Xrcov_Helpers_Test, AMissingSymbolIsAddressZeroWithoutAWord) {
  fake_cmds::define("AREA", 0x2000);
  const Outcome o = run([] {
    EXPECT_EQ(0x2000u, Host_Xrcov::Symbol_Address("AREA"));
    EXPECT_EQ(0u, Host_Xrcov::Symbol_Address("AREA__MAX"));
  });
  EXPECT_EQ("", o.output);
}

// A refused read and a short one both print one message and raise BAD_COV_TARGET_READ. Numbers are
// signed images with a blank where a plus sign would go: 0x1000 shows as " 4096", and 0x80000000,
// above the int32_t range, as -2147483648. The short read shows a count of 3 where 4 were asked.
TEST_F(Xrcov_Helpers_Test,
       AFailedOrShortReadNamesAddressAndCountAsSignedImages) {
  fake_cmds::map(0x1000, 8);
  fake_cmds::fail_reads(0x1000, 4);
  fake_cmds::map(0x80000000, 8);
  fake_cmds::short_reads(0x80000000, 1);
  Outcome o = run([] { Host_Xrcov::Read_Target(4096, 4); });
  EXPECT_EQ("kelvo: BAD_COV_TARGET_READ  4096  4\n", o.output);
  EXPECT_EQ("BAD_COV_TARGET_READ", o.raised);
  o = run([] { Host_Xrcov::Read_Target(0x80000000, 4); });
  EXPECT_EQ("kelvo: BAD_COV_TARGET_READ -2147483648  3\n", o.output);
  EXPECT_EQ("BAD_COV_TARGET_READ", o.raised);
}

// The line holds the direction word, the name, the first address and the last address (address +
// length - 1), each address in upper-case hex right-aligned in eight columns, so eight digits
// leave no blank after the name. For example, 0x1000 with 16 bytes ends at 100F, and length 0 at
// address 0 wraps to FFFFFFFF.
TEST_F(Xrcov_Helpers_Test, ProgressLinesShowTheRangeInEightColumns) {
  const struct {
    bool verbose;
    Transfer_Direction direction;
    uint32_t address;
    int32_t length;
    std::string line;
  } cases[] = {
      {true, Transfer_Direction::TO_TARGET, 0x1000, 16,
       "downloading BUF    1000 . .     100F\n"},
      {true, Transfer_Direction::FROM_TARGET, 0x1000, 16,
       "uploading BUF    1000 . .     100F\n"},
      {true, Transfer_Direction::TO_TARGET, 0, 0,
       "downloading BUF       0 . . FFFFFFFF\n"},
      {true, Transfer_Direction::TO_TARGET, 0xABCDEF00, 0x100,
       "downloading BUFABCDEF00 . . ABCDEFFF\n"},
      {false, Transfer_Direction::TO_TARGET, 0x1000, 16, ""},
  };
  for (const auto &c : cases) {
    // Transfer_Verbose is package state that each case sets in turn; while it is false, no line is
    // printed.
    Host_Xrcov::Transfer_Verbose = c.verbose;
    EXPECT_EQ(c.line, run([&] {
                        Host_Xrcov::Show_Progress(c.direction, "BUF", c.address,
                                                  c.length);
                      }).output);
  }
}

// Counts of 4 and 0 each give one logged write, the empty one included. A count of 497 or a
// negative count is refused with CONSTRAINT_ERROR before any write is logged. A failed write
// prints the address in decimal (12288 for 0x3000), ends that line with CR LF and raises
// BAD_COV_TARGET_WRITE.
TEST_F(Xrcov_Helpers_Test,
       TargetWritesGoThroughTheBufferAndCountsOutsideItAreRefused) {
  fake_cmds::map(0x3000, 8);
  const std::vector<uint8_t> four = {1, 2, 3, 4};
  Outcome o = run([&] {
    Host_Xrcov::write_target_symbol_value(0x3000, 4, four.data());
    Host_Xrcov::write_target_symbol_value(0x3004, 0, four.data());
  });
  EXPECT_EQ("", o.output + o.raised);
  EXPECT_EQ(four, fake_cmds::bytes(0x3000, 4));
  ASSERT_EQ(2u, fake_cmds::writes().size());
  EXPECT_EQ(4, fake_cmds::writes()[0].count);
  EXPECT_EQ(0, fake_cmds::writes()[1].count);

  // The 600 source bytes cover every count tried, so the refusal of 497 comes from the count check
  // and not from the source running out.
  std::vector<uint8_t> many(600, 7);
  for (int32_t count : {497, -1}) {
    fake_cmds::clear_log();
    o = run([&] {
      Host_Xrcov::write_target_symbol_value(0x3000, count, many.data());
    });
    EXPECT_EQ("CONSTRAINT_ERROR raised in write_target_symbol_value\n",
              o.output);
    EXPECT_EQ("CONSTRAINT_ERROR", o.raised);
    EXPECT_TRUE(fake_cmds::writes().empty());
  }

  fake_cmds::fail_writes(0x3000, 4);
  o = run(
      [&] { Host_Xrcov::write_target_symbol_value(0x3000, 4, four.data()); });
  EXPECT_EQ("=> error writing memory.  Addr:  12288  count:  4\r\n"
            "BAD_COV_TARGET_WRITE raised in write_target_symbol_value\n",
            o.output);
  EXPECT_EQ("BAD_COV_TARGET_WRITE", o.raised);
}

// A non-fatal error prints and returns. A fatal one prints, raises EXIT_DAEMON_QUIETLY and sets
// Reports_On false. After that, errors of either kind print nothing and no longer raise, so every
// later call runs, while a warning is still printed.
TEST_F(Xrcov_Helpers_Test, TheFirstFatalReportSilencesEveryLaterReport) {
  Outcome o = run([] { Host_Xrcov::Report_Error("one", false); });
  EXPECT_EQ("error (Coverage):  one\n", o.output + o.raised);
  o = run([] { Host_Xrcov::Report_Error("two", true); });
  EXPECT_EQ("error (Coverage):  two\n", o.output);
  EXPECT_EQ("EXIT_DAEMON_QUIETLY", o.raised);
  EXPECT_FALSE(Host_Xrcov::Reports_On);
  o = run([] {
    Host_Xrcov::Report_Error("three", true);
    Host_Xrcov::Report_Error("four", false);
    Host_Xrcov::Report_Warning("five");
  });
  EXPECT_EQ("warning (Coverage):  five\n", o.output + o.raised);
}

// Progress_Dot reads Run_Options.Verbose, not Transfer_Verbose. Seven calls on a counter starting
// at 0 give three dots when that flag is true and none when it is false.
TEST_F(Xrcov_Helpers_Test, ProgressDotsComeEveryThirdCallAndOnlyWhenVerbose) {
  for (bool verbose : {true, false}) {
    Run_Options.Verbose = verbose;
    int counter = 0;
    const Outcome o = run([&] {
      for (int i = 0; i < 7; ++i)
        Host_Xrcov::Progress_Dot(counter);
    });
    EXPECT_EQ(verbose ? "..." : "", o.output);
  }
}

// Value reads an Ada integer literal with blanks around it: underscores between digits,
// base#digits# with letters of either case, an exponent with E or e and an optional plus, and
// leading zeros. For example, 16#F#E1 is 15 times 16, which is 240, and 0E99999999999 is 0, so a
// zero mantissa takes any exponent.
TEST(Ada_Integer, IntegerLiteralsOfAdaWithTrailingBlanks) {
  const struct {
    const char *text;
    int32_t value;
  } valid[] = {
      {"255", 255},     {"1_000", 1000},       {"16#FF#", 255},
      {"16#ff#", 255},  {"2E3", 2000},         {"1e2", 100},
      {"2E+3", 2000},   {"12  ", 12},          {"  12", 12},
      {"0", 0},         {"2#1010_1010#", 170}, {"8#777#", 511},
      {"16#F#E1", 240}, {"0E99999999999", 0},  {"2147483647", 2147483647},
      {"00012", 12}};
  for (const auto &c : valid)
    EXPECT_EQ(c.value, Ada_Integer::Value(c.text)) << c.text;
}

// All of these raise Constraint_Error: C-style hex, stray letters, a decimal point, a negative
// exponent, misplaced or doubled underscores, bases 1 and 17, a digit outside its base, a missing
// closing #, a sign, an inner blank, only blanks, and values past 2147483647, even when an
// exponent makes them, as in 1E10 or 2#1#E31, which is 2^31.
TEST(Ada_Integer, AnythingElseOrAValueAboveTheRangeIsARangeError) {
  for (const char *text : {"0x10", "12abc",   "1__0",
                           "1_",   "_1",      "1.0",
                           "1E-1", "17#1#",   "1#1#",
                           "2#2#", "16#FF",   "16##",
                           "",     "  ",      "2147483648",
                           "1E10", "2#1#E31", "99999999999999999999",
                           "-5",   "1 2",     "1E"})
    EXPECT_THROW(Ada_Integer::Value(text), Constraint_Error) << text;
}

// Name gives the symbolic name for each number it knows and otherwise ERROR_ followed by the
// decimal number, sign included. For example, 0, the gaps 41 and 58, 134 past 133, -3 and
// INT32_MAX all take that form.
TEST(Errno_Names, SymbolicNamesAndNumbersForTheRest) {
  const struct {
    int number;
    const char *name;
  } cases[] = {{1, "EPERM"},         {2, "ENOENT"},
               {13, "EACCES"},       {21, "EISDIR"},
               {62, "ETIME"},        {0, "ERROR_0"},
               {41, "ERROR_41"},     {58, "ERROR_58"},
               {124, "EMEDIUMTYPE"}, {125, "ECANCELED"},
               {133, "EHWPOISON"},   {134, "ERROR_134"},
               {-3, "ERROR_-3"},     {INT32_MAX, "ERROR_2147483647"}};
  for (const auto &c : cases)
    EXPECT_EQ(c.name, Errno_Names::Name(c.number)) << c.number;
}

// A value fits when it is below 256 to the power of the width: 255 fits one byte and 256 does not,
// 0xFFFFFF fits three bytes. From width 4 up, every non-negative int32_t fits, while widths 0 and
// -4 refuse even 0.
TEST(Fits_In, NumbersAgainstAreaWidths) {
  const struct {
    int32_t value, width;
    bool fits;
  } cases[] = {{255, 1, true},        {256, 1, false},
               {65535, 2, true},      {65536, 2, false},
               {0xFFFFFF, 3, true},   {0x1000000, 3, false},
               {2147483647, 4, true}, {0, 0, false},
               {0, -4, false},        {2147483647, 8, true}};
  for (const auto &c : cases)
    EXPECT_EQ(c.fits, Host_Xrcov::Fits_In(c.value, c.width))
        << c.value << " in " << c.width;
}

} // namespace
