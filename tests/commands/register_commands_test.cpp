// Register commands over the client and the simulated target: the task that
// 0 stands for, the blocks handed over on failure, the register numbers a
// single write accepts, and the whole-set writes.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "commands/target_cmds.h"
#include "common/target_conversions.h"
#include "target_commands_fixture.h"

namespace {

using client_test::calls_named;
using command_test::Program_Task_Test;

class RegisterCommands : public Program_Task_Test {
protected:
  // A logged register call names the task as "{3 <task> 0}", with the task in decimal.
  std::string context() const { return "{3 " + std::to_string(task_) + " 0}"; }
};

TEST_F(RegisterCommands, TaskZeroStandsForTheProgramTask) {
  Target_Cmds::Register_Block block{};
  ASSERT_EQ(Target_Cmds::Read_Registers(0, 77, block), 0);
  // The block holds registers in target order, so the value is converted before it is compared
  // with the program counter.
  EXPECT_EQ(Target_Conversions::To_Host_Address(block[R_IAR]), pc_of(task_));
  for (const std::string &line : calls_named("wtxRegsGet"))
    EXPECT_NE(line.find(context()), std::string::npos) << line;
  uint32_t pc = 0;
  EXPECT_EQ(Target_Cmds::Read_Register(0, R_IAR, pc), 0);
  // Read_Register gives the value already in host order, with no conversion.
  EXPECT_EQ(pc, pc_of(task_)) << "host order";
}

TEST_F(RegisterCommands, AFailedReadStillHandsOverAZeroBlockAndSet) {
  struct Case {
    const char *what;
    int32_t task;
    bool detach;
    int32_t status;
  } cases[] = {
      {"unknown task", 0x1234, false, 0},
      {"no connection", 0, true, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // After vw_quit there is no connection, and that case fails with -1. An unknown task still
    // returns 0.
    if (c.detach)
      Vw_Target::vw_quit();
    Target_Cmds::Register_Block block;
    // The block and set are filled with all ones, so a zero afterwards proves that the read
    // cleared them.
    block.fill(0xFFFFFFFFu);
    Target_Cmds::Float_Register_Set set;
    set.fill(0xFF);
    // The messages of the failing reads are captured and dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Target_Cmds::Read_Registers(c.task, 0, block), c.status);
    EXPECT_EQ(Target_Cmds::Read_Float_Registers(c.task, set), c.status);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(block, Target_Cmds::Register_Block{});
    EXPECT_EQ(set, Target_Cmds::Float_Register_Set{});
  }
}

TEST_F(RegisterCommands, ASingleWriteTakesNumbersUpTo255AndRefusesOthers) {
  // The raw value is kept in target order, and the block read back holds the same raw word.
  const uint32_t raw = Target_Conversions::To_Target_Address(0x12345678);
  ASSERT_EQ(Target_Cmds::Write_Register(0, R_D5, raw), 0);
  Target_Cmds::Register_Block block{};
  ASSERT_EQ(Target_Cmds::Read_Registers(task_, 0, block), 0);
  EXPECT_EQ(block[R_D5], raw);
  EXPECT_EQ(Target_Cmds::Write_Register(0, 255, raw), 0);

  // Any number outside 0 to 255 is refused before a target call, including the 32-bit extremes.
  for (int32_t number : {-1, 256, 1000, INT32_MAX, INT32_MIN}) {
    simtarget::clear_call_log();
    EXPECT_EQ(Target_Cmds::Write_Register(0, number, raw), -1) << number;
    EXPECT_TRUE(simtarget::call_log().empty()) << number;
  }
}

TEST_F(RegisterCommands, TheWholeBlockAndTheFloatingSetGoBackAsWritten) {
  Target_Cmds::Register_Block block{};
  ASSERT_EQ(Target_Cmds::Read_Registers(0, 0, block), 0);
  // Registers 0 to R_MQ get distinct values, 0x1000 plus their number, in target order.
  for (int number = 0; number <= R_MQ; ++number)
    block[static_cast<std::size_t>(number)] =
        Target_Conversions::To_Target_Address(0x1000u + number);
  EXPECT_EQ(Target_Cmds::Write_Registers(0, block), 0);
  Target_Cmds::Register_Block back{};
  ASSERT_EQ(Target_Cmds::Read_Registers(0, 0, back), 0);
  for (int number = 0; number <= R_MQ; ++number)
    EXPECT_EQ(back[static_cast<std::size_t>(number)],
              block[static_cast<std::size_t>(number)])
        << number;

  Target_Cmds::Float_Register_Set set{};
  // Byte i holds i + 3 cut to eight bits, so byte 253 holds 0.
  for (std::size_t i = 0; i < set.size(); ++i)
    set[i] = static_cast<uint8_t>(i + 3);
  EXPECT_EQ(Target_Cmds::Write_Float_Registers(0, set), 0);
  Target_Cmds::Float_Register_Set floating{};
  ASSERT_EQ(Target_Cmds::Read_Float_Registers(0, floating), 0);
  EXPECT_EQ(floating, set);

  const std::array<uint8_t, 8> value{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Target_Cmds::Write_Float_Register(0, R_FP3, 1, value), 0);
  EXPECT_EQ(Target_Cmds::Write_Float_Register(0, R_FPSCR, 1, value), 0);
  ASSERT_EQ(Target_Cmds::Read_Float_Registers(0, floating), 0);
  // The eight-byte write to R_FP3 lands in bytes 24 to 31 of the set.
  EXPECT_TRUE(std::equal(value.begin(), value.end(), floating.begin() + 24));
  // For R_FPSCR only the first four bytes of the value land, at offset 256.
  EXPECT_TRUE(
      std::equal(value.begin(), value.begin() + 4, floating.begin() + 256));
}

TEST_F(RegisterCommands, WholeSetWritesReportAFailureOfAnyRegister) {
  // With the connection gone, each of the three writes below fails with -1.
  Vw_Target::vw_quit();
  EXPECT_EQ(Target_Cmds::Write_Registers(0, Target_Cmds::Register_Block{}), -1);
  EXPECT_EQ(
      Target_Cmds::Write_Float_Registers(0, Target_Cmds::Float_Register_Set{}),
      -1);
  EXPECT_EQ(Target_Cmds::Write_Register(0, R_D1, 0), -1);
}

} // namespace
