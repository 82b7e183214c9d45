// Whole-set register writes and the console relay's answers from the target
// layer, over the recording binding: single register failures and the I/O
// commands' counts are what the simulated target never gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/target_cmds.h"
#include "commands/target_console.h"
#include "fixtures/fake_binding.h"
#include "tests/commands/layer_state.h"
#include "tests/commands/relay_pipes.h"

namespace {

using Fake_Binding::Reply;

// Resets the recording binding on both sides of each test so scripted replies and logged calls do
// not carry over; task 9 shows up as the last argument of every logged call.
class Fake_Commands_Test : public ::testing::Test {
protected:
  void SetUp() override {
    Fake_Binding::Reset();
    command_test::start_layer();
    Program_Task_Id = 9;
  }
  void TearDown() override {
    command_test::stop_layer();
    Fake_Binding::Reset();
  }

  // Queues one reply per result, in order; each call of the function uses up the next one.
  static void script_results(const std::string &function,
                             const std::vector<int32_t> &results) {
    for (int32_t result : results) {
      Reply reply;
      reply.result = result;
      Fake_Binding::Script(function, reply);
    }
  }
};

TEST_F(Fake_Commands_Test, EveryRegisterIsWrittenWhenOneFails) {
  // Only the sixth write fails, yet every register is written and -1 returned, so Write_Registers
  // does not stop at the first failure; the values 100 + n tie each call to its register.
  script_results("vw_write_target_register", {0, 0, 0, 0, 0, -1});
  Target_Cmds::Register_Block block{};
  for (std::size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<uint32_t>(100 + i);
  EXPECT_EQ(Target_Cmds::Write_Registers(0, block), -1);
  std::vector<std::string> expected;
  for (int n = 0; n < Register_Block_Words; ++n)
    expected.push_back("vw_write_target_register " + std::to_string(n) + " " +
                       std::to_string(100 + n) + " 9");
  EXPECT_EQ(Fake_Binding::Calls_Of("vw_write_target_register"), expected);
}

TEST_F(Fake_Commands_Test,
       TheFloatingSetIsWrittenRegisterByRegisterThenTheStatusWord) {
  // The third write fails, yet all 33 calls follow: 32 registers of 8 bytes each, then the status
  // word, whose four bytes (index values wrapped to 00 to 03) are sent padded with four zero
  // bytes.
  script_results("vw_write_funit_reg", {0, 0, -1});
  Target_Cmds::Float_Register_Set set{};
  for (std::size_t i = 0; i < set.size(); ++i)
    set[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(Target_Cmds::Write_Float_Registers(7, set), -1);
  const std::vector<std::string> calls =
      Fake_Binding::Calls_Of("vw_write_funit_reg");
  ASSERT_EQ(calls.size(), 33u);
  EXPECT_EQ(calls[0], "vw_write_funit_reg 41 0 <00 01 02 03 04 05 06 07> 7");
  EXPECT_EQ(calls[31], "vw_write_funit_reg 72 0 <f8 f9 fa fb fc fd fe ff> 7");
  EXPECT_EQ(calls[32], "vw_write_funit_reg 40 0 <00 01 02 03 00 00 00 00> 7");
}

// The relay hands the count it holds to the target layer and writes what the
// layer lets through; what a failing layer keeps stays held intact.
class Fake_Relay_Test : public Fake_Commands_Test {
protected:
  void SetUp() override {
    Fake_Commands_Test::SetUp();
    // Makes the relay read the bytes the test puts into the console connection.
    Target_Socket = console_.reader();
  }
  // Returns what the relay wrote to standard output for one request of count bytes.
  std::string serve(int32_t count, int32_t &status) {
    testing::internal::CaptureStdout();
    Target_Console::Service_Write_Request(count, status);
    return testing::internal::GetCapturedStdout();
  }
  command_test::Console_Connection console_;
};

TEST_F(Fake_Relay_Test, TheTargetLayerLetsPartOfTheSurplusThrough) {
  Reply lower;
  // Of the 25 bytes held, 10 are requested and the other 15 are offered to the layer, whose reply
  // lets 5 through: 15 are written and the last 10 stay for the next request.
  lower.words = {0, 0, 10};
  Fake_Binding::Script("vw_io_read", lower);
  console_.put("ABCDEFGHIJKLMNOPQRSTUVWXY");
  int32_t status = -1;
  EXPECT_EQ(serve(10, status), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Fake_Binding::Calls_Of("vw_io_read"),
            std::vector<std::string>{"vw_io_read 0 0 15 9"});
  EXPECT_EQ(serve(10, status), "PQRSTUVWXY");
}

TEST_F(Fake_Relay_Test, AFailingTargetLayerKeepsTheSurplusHeld) {
  // With the layer failing, only the 10 requested bytes are written and status is -1; the 15 held
  // back come out whole on the next request.
  script_results("vw_io_read", {-1});
  console_.put("ABCDEFGHIJKLMNOPQRSTUVWXY");
  int32_t status = 0;
  EXPECT_EQ(serve(10, status), "ABCDEFGHIJ");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(serve(15, status), "KLMNOPQRSTUVWXY");
  EXPECT_EQ(status, 0);
}

TEST_F(Fake_Relay_Test, BytesTheTargetLayerReportsAreNoLongerExpected) {
  Reply flushed;
  flushed.words = {5};
  Fake_Binding::Script("vw_io_flush", flushed);
  // With nothing held, the flush reply of 5 stops the relay waiting for the 5 requested bytes, so
  // it writes nothing and reports 0.
  console_.end();
  int32_t status = -1;
  EXPECT_EQ(serve(5, status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Fake_Binding::Calls_Of("vw_io_flush"),
            std::vector<std::string>{"vw_io_flush 0 9"});
}

} // namespace
