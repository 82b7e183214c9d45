// Memory reads and writes of the command layer, and the stack usage check,
// over the client and the simulated target.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/target_cmds.h"
#include "target_commands_fixture.h"

namespace {

using client_test::calls_named;
using command_test::Attached_Test;
using command_test::printed_by;

// The refusal messages print this address in decimal, as 1572864.
constexpr uint32_t Area = 0x00180000;

using MemoryCommands = Attached_Test;

TEST_F(MemoryCommands, CountsUpToTheDataAreaAreServedAndComeBackAsGiven) {
  // The sizes cover the accepted range: nothing, one byte, four bytes, an odd count, and exactly
  // Memory_Transfer_Limit, the largest count the next test shows to be served.
  for (int32_t size : {0, 1, 4, 495, Target_Cmds::Memory_Transfer_Limit}) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    // Each byte is i * 7 + 1 cut to eight bits, so a shifted or zeroed read cannot match. For
    // example, byte 37 holds 260 mod 256 = 4.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    // Only this size's calls are counted.
    simtarget::clear_call_log();
    ASSERT_EQ(Target_Cmds::Write_Memory(Area, size, bytes.data()), 0) << size;
    // A write of nothing still asks the target.
    EXPECT_EQ(calls_named("wtxMemWrite").size(), 1u) << size;
    // One guard byte of 0xAB sits past the count. A read that wrote more than count bytes would
    // change it.
    std::vector<uint8_t> back(bytes.size() + 1, 0xAB);
    // Read_Memory takes the count by reference. A served read leaves it at the size asked.
    int32_t count = size;
    ASSERT_EQ(Target_Cmds::Read_Memory(Area, count, back.data()), 0) << size;
    EXPECT_EQ(count, size);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end() - 1), bytes);
    EXPECT_EQ(back.back(), 0xAB) << "read past the count";
  }
}

TEST_F(MemoryCommands, CountsOutsideTheDataAreaAreRefusedWithoutATargetCall) {
  std::vector<uint8_t> buffer(1024);
  // The counts are one past the limit, far past it, and two negative values, including the most
  // negative 32-bit count.
  for (int32_t size :
       {Target_Cmds::Memory_Transfer_Limit + 1, 100000, -1, INT32_MIN}) {
    simtarget::clear_call_log();
    int32_t count = size;
    EXPECT_EQ(Target_Cmds::Read_Memory(Area, count, buffer.data()), -1);
    // A refused read hands the count back unchanged.
    EXPECT_EQ(count, size);
    const std::string printed = printed_by([&] {
      EXPECT_EQ(Target_Cmds::Write_Memory(Area, size, buffer.data()), -1);
    });
    // The field after "count:" has an extra space for counts that are not negative, and none
    // before a minus sign. So -1 prints "count: -1", while 100000 prints "count:  100000".
    EXPECT_EQ(printed, "=> error writing memory.  Addr:  1572864  count: " +
                           std::string(size < 0 ? "" : " ") +
                           std::to_string(size) + "\r\n");
    // Both refusals happen before the client is reached, for every count in the list.
    EXPECT_TRUE(simtarget::call_log().empty()) << size;
  }
}

TEST_F(MemoryCommands, AFailedReadKeepsTheCountAndAFailedWriteIsReported) {
  // The description makes 16 bytes at 0x10000 (65536) fail for both reads and writes on the
  // freshly attached target.
  attach_afresh("memory-fault both 0x10000 16\n");
  uint8_t buffer[8] = {};
  int32_t count = 4;
  // The failed read returns -1 and keeps the count of 4.
  EXPECT_EQ(Target_Cmds::Read_Memory(0x10000, count, buffer), -1);
  EXPECT_EQ(count, 4);
  struct Case {
    uint32_t address;
    const char *line;
  } cases[] = {
      {0x10000, "=> error writing memory.  Addr:  65536  count:  4\r\n"},
      {0xFFFFFFFCu,
       "=> error writing memory.  Addr:  4294967292  count:  4\r\n"},
  };
  // The second case shows that the address is printed as an unsigned decimal, 4294967292, and
  // never as a negative number.
  for (const Case &c : cases) {
    const std::string printed = printed_by([&] {
      EXPECT_EQ(Target_Cmds::Write_Memory(c.address, 4, buffer), -1);
    });
    EXPECT_EQ(printed, c.line);
  }
}

class UsageCheck : public Attached_Test {
protected:
  // Fills count bytes at the address with 0xEE, then puts a marker byte at
  // each of the given offsets.
  void fill(uint32_t address, int32_t count, std::vector<int32_t> markers) {
    // Writes go out in pieces of at most 128 bytes. For 300 bytes the pieces are 128, 128 and 44,
    // and a marker is placed in whichever piece holds its offset.
    for (int32_t done = 0; done < count;) {
      const int32_t n = std::min(count - done, 128);
      std::vector<uint8_t> bytes(static_cast<std::size_t>(n), 0xEE);
      for (int32_t m : markers)
        if (m >= done && m < done + n)
          bytes[static_cast<std::size_t>(m - done)] = 0x11;
      ASSERT_EQ(Target_Cmds::Write_Memory(address + done, n, bytes.data()), 0);
      done += n;
    }
    // The log is cleared after filling, so reads() sees only the calls made by the check itself.
    simtarget::clear_call_log();
  }

  static std::vector<std::string> reads() { return calls_named("wtxMemRead"); }
  // A logged read has the form "wtxMemRead 0 <address> <count> 0", with the address and count in
  // decimal.
  static std::string read_line(uint32_t address, int32_t count) {
    return "wtxMemRead 0 " + std::to_string(address) + " " +
           std::to_string(count) + " 0";
  }
};

TEST_F(UsageCheck, UpwardStopsAtTheFirstOtherByteReadingAtMost128AtATime) {
  // With the marker at offset 129, bytes 0 to 128 match, which gives the 129 expected below. The
  // scan reads offsets 0–127 and 128–255, then stops without reading 256–299.
  fill(Area, 300, {129});
  int32_t count = 300;
  EXPECT_EQ(Target_Cmds::Usage_Check(Area, count, 0x55, false), 0);
  EXPECT_EQ(count, 129);
  EXPECT_EQ(reads(), (std::vector<std::string>{read_line(Area, 128),
                                               read_line(Area + 128, 128)}));
}

TEST_F(UsageCheck, DownwardLooksBelowTheAddressFirst) {
  const uint32_t top = Area + 300;
  fill(Area, 300, {});
  int32_t count = 300;
  EXPECT_EQ(Target_Cmds::Usage_Check(top, count, 0, true), 0);
  EXPECT_EQ(count, 300);
  // The downward scan reads 128 bytes just below the top, then the next 128, then the 44 left of
  // the 300 (300 - 256 = 44).
  EXPECT_EQ(reads(), (std::vector<std::string>{read_line(top - 128, 128),
                                               read_line(top - 256, 128),
                                               read_line(top - 300, 44)}));
  // The marker at offset 297 is top - 3. Only the two bytes above it, top - 2 and top - 1, match,
  // so the count comes back as 2.
  fill(Area, 300, {297});
  count = 300;
  EXPECT_EQ(Target_Cmds::Usage_Check(top, count, 0, true), 0);
  EXPECT_EQ(count, 2);
}

TEST_F(UsageCheck, ACountOfZeroOrLessComesBackWithoutAnyRead) {
  // For counts of zero or less the count is returned as asked and the result is 0. The log is
  // checked once, after all three counts.
  for (int32_t asked : {0, -1, -500}) {
    int32_t count = asked;
    EXPECT_EQ(Target_Cmds::Usage_Check(Area, count, 0xEE, false), 0);
    EXPECT_EQ(count, asked);
  }
  EXPECT_TRUE(simtarget::call_log().empty());
}

TEST_F(UsageCheck, AChunkThatCannotBeReadEndsTheScanWithWhatWasFound) {
  fill(Area, 256, {});
  // Only reads of the 4 bytes at Area + 128 fail, so the fill writes above stay whole and the
  // second chunk read fails.
  simtarget::apply_description("memory-fault read " +
                               std::to_string(Area + 128) + " 4\n");
  simtarget::clear_call_log();
  int32_t count = 256;
  // The failed chunk ends the scan without an error. The count is 128, the bytes matched in the
  // first chunk.
  EXPECT_EQ(Target_Cmds::Usage_Check(Area, count, 0xEE, false), 0);
  EXPECT_EQ(count, 128);
}

// A new task's stack holds the fill byte; running the task uses some of it.
class StackUsage : public client_test::Program_Test {};

TEST_F(StackUsage, MeasuresHowMuchOfATaskStackWasNeverWritten) {
  load_two_lines();
  constexpr int32_t Stack_Size = 4096;
  const int32_t task = start({}, "main", Stack_Size);
  ASSERT_NE(task, 0);
  // The stack top is taken as four bytes above the value of the task's register 1. The stack is
  // measured from Stack_Size bytes below that top.
  const uint32_t top = Target_Conversions::To_Host_Address(
                           Vw_Target::vw_read_register(task, 1)) +
                       4;
  const uint32_t base = top - Stack_Size;
  int32_t fresh = Stack_Size;
  ASSERT_EQ(Target_Cmds::Usage_Check(base, fresh, 0xEE, false), 0);
  // Before the task runs, only the four bytes at the top differ from the fill.
  EXPECT_EQ(fresh, Stack_Size - 4); // all but the pushed return address

  const uint32_t skip = symbol("skip");
  uint32_t instruction = 0;
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(skip, task, &instruction), 0);
  Target_Event stop;
  // Running to the breakpoint at skip makes the task write more of its stack. The unwritten count
  // therefore shrinks but stays above zero.
  run_to_stop(task, &stop);
  ASSERT_EQ(pc_of(task), skip);
  int32_t later = Stack_Size;
  ASSERT_EQ(Target_Cmds::Usage_Check(base, later, 0xEE, false), 0);
  EXPECT_LT(later, fresh);
  EXPECT_GT(later, 0);
}

} // namespace
