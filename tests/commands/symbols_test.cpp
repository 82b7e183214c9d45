// Symbol lookup, the pass-through command, the refused requests and the
// operations neither program calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "command_fixture.h"
#include "common/d_env.h"

namespace {

using command_test::calls_named;
using command_test::Command_Test;
using command_test::printed_by;

// Counts uploads through the installed hook, so a test can see whether a command triggered one.
class Symbols_Test : public Command_Test {
protected:
  void SetUp() override {
    Command_Test::SetUp();
    uploads = 0;
    Data_Collection_Hooks::Hooks hooks;
    hooks.Upload_Data = [] { ++uploads; };
    Data_Collection_Hooks::Install(hooks);
  }
  // Static so that the captureless hook lambda can reach it; reset in SetUp because it outlives
  // each test.
  static inline int uploads = 0;
};

// Get_Symbol writes the value and returns 0 on a hit; on any miss it returns -1 and leaves the
// value as it was.
TEST_F(Symbols_Test, GetSymbolGivesTheValueOrLeavesItAlone) {
  uint32_t value = 0;
  EXPECT_EQ(0, Target_Cmds::Get_Symbol("strlen", value));
  EXPECT_NE(0u, value);
  value = 1234;
  EXPECT_EQ(-1, Target_Cmds::Get_Symbol("no_such_symbol", value));
  EXPECT_EQ(1234u, value);
  // Clears the log so that the empty check below covers only the 1024-character call.
  simtarget::clear_call_log();
  EXPECT_EQ(-1, Target_Cmds::Get_Symbol(std::string(1024, 's'), value));
  EXPECT_TRUE(simtarget::call_log().empty());
  // At 1023 characters the name still reaches the client, which makes one wtxSymFind lookup and
  // misses; 1024 characters are refused before any call.
  EXPECT_EQ(-1, Target_Cmds::Get_Symbol(std::string(1023, 's'), value));
  EXPECT_EQ(1u, calls_named("wtxSymFind").size());
  EXPECT_EQ(1234u, value);
}

// Only "write_xrcov" counts, in exact case, preceded by spaces alone and ended by a NUL or at the
// 495th character, and only while data is pending; it then uploads once and prints nothing. 484
// spaces plus the 11 letters end at character 495, so a "#" as the 496th is ignored; 10 spaces,
// the word and trailing spaces before a "#" are refused.
TEST_F(Symbols_Test, PassthruKnowsWriteXrcovOnlyWithDataPending) {
  const std::string refused = "passthru command not recognized\n";
  struct Case {
    std::string text;
    bool pending;
    bool recognised;
  };
  const Case cases[] = {
      {std::string("write_xrcov\0", 12), true, true},
      {std::string("   write_xrcov\0", 15), true, true},
      {std::string("write_xrcov\0", 12), false, false},
      {std::string("write_xrcov \0", 13), true, false},
      {std::string("\twrite_xrcov\0", 13), true, false},
      {std::string("Write_xrcov\0", 12), true, false},
      {std::string("write_xrcovX\0", 13), true, false},
      {std::string("\0", 1), true, false},
      {"", true, false},
      {std::string(10, ' ') + "write_xrcov" + std::string(474, ' ') + "#", true,
       false},
      {std::string(484, ' ') + "write_xrcov" + "#", true, true},
      {std::string(496, ' '), true, false},
  };
  for (const Case &c : cases) {
    // Only the first 20 characters go into the trace, because some texts run to 496.
    SCOPED_TRACE(c.text.substr(0, 20));
    Shared_State.Exe_Data_Written = c.pending;
    uploads = 0;
    // Starts at a nonzero value so that any write by Passthru would show.
    int32_t pass_kind = 3;
    int32_t status = 0;
    const std::string printed = printed_by(
        [&] { status = Target_Cmds::Passthru(c.text, pass_kind, false); });
    EXPECT_EQ(c.recognised ? 0 : -1, status);
    EXPECT_EQ(c.recognised ? "" : refused, printed);
    EXPECT_EQ(c.recognised ? 1 : 0, uploads);
    EXPECT_EQ(3, pass_kind);
    // Passthru neither sets nor clears the pending flag, recognised or not.
    EXPECT_EQ(c.pending, Shared_State.Exe_Data_Written);
  }
}

// An exception from the upload hook is not caught by Passthru and reaches its caller.
TEST_F(Symbols_Test, AFailedUploadPassesThroughPassthru) {
  Data_Collection_Hooks::Hooks hooks;
  hooks.Upload_Data = [] { throw D_Env::EXIT_DAEMON_QUIETLY(); };
  Data_Collection_Hooks::Install(hooks);
  Shared_State.Exe_Data_Written = true;
  int32_t pass_kind = 0;
  EXPECT_THROW(
      Target_Cmds::Passthru(std::string("write_xrcov\0", 12), pass_kind, false),
      D_Env::EXIT_DAEMON_QUIETLY);
}

// Each unsupported request prints "daemon: illegal call to " with its own line, some of which end
// in a space, and returns -1. It leaves every output argument alone and calls no client operation.
TEST_F(Symbols_Test, UnsupportedRequestsRefuseWithTheirLine) {
  uint32_t value = 77, word = 88;
  int32_t reason = 5;
  // A text of 496 zeroed characters, with only its first character set, to see whether it is
  // written.
  std::array<char, 496> text{};
  text[0] = 'k';
  char buffer[4] = {'b', 'u', 'f', 0};
  const struct {
    const char *line;
    std::function<int32_t()> call;
  } cases[] = {
      {"read_page_reg",
       [&] { return Target_Cmds::Read_Page_Reg(1, 2, 3, value); }},
      {"fill_target_memory",
       [&] { return Target_Cmds::Fill_Target_Memory(0x2000, 4, 0xAA); }},
      {"read_task_info ",
       [&] { return Target_Cmds::Read_Task_Info(1, 2, 3, buffer, 4, word); }},
      {"read_target_register",
       [&] { return Target_Cmds::Read_Target_Register(1, 2, value); }},
      {"msg_from_target ",
       [&] { return Target_Cmds::Msg_From_Target(reason, text) ? 0 : -1; }},
      {"test_msg ",
       [&] {
         // Test_Msg gives no status, so for it only the printed line is compared.
         Target_Cmds::Test_Msg();
         return -1;
       }},
  };
  for (const auto &c : cases) {
    // Each request runs twice, so a refusal has to repeat the same way on a later call.
    for (int call = 0; call < 2; ++call) {
      int32_t status = 0;
      EXPECT_EQ(std::string("daemon: illegal call to ") + c.line + "\n",
                printed_by([&] { status = c.call(); }));
      EXPECT_EQ(-1, status) << c.line;
    }
  }
  EXPECT_EQ(77u, value);
  EXPECT_EQ(88u, word);
  EXPECT_EQ(5, reason);
  EXPECT_EQ('k', text[0]);
  EXPECT_STREQ("buf", buffer);
  EXPECT_TRUE(simtarget::call_log().empty());
  // Null_Request also gives -1; its output is not checked.
  EXPECT_EQ(-1, Target_Cmds::Null_Request());
}

// An unknown routine prints an error ended by CR LF and gives -1; a routine whose symbol is found
// gives 1 here.
TEST_F(Symbols_Test, CallRoutineNeedsTheRoutinesSymbol) {
  int32_t status = 0;
  EXPECT_EQ("=> Error looking up function name on target:  no_such_routine\r\n",
            printed_by([&] {
              status = Target_Cmds::Call_Routine("no_such_routine", 1, 2);
            }));
  EXPECT_EQ(-1, status);
  // The routine's message goes to standard error rather than through printed_by, so that stream is
  // captured separately.
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, Target_Cmds::Call_Routine("strlen", 1, 2));
  EXPECT_EQ("strlen called.\n", testing::internal::GetCapturedStderr());
}

TEST_F(Symbols_Test, AttachProgramTakesTheTaskOfALoadedModule) {
  start_example("hello");
  const int32_t task = Program_Task_Id;
  // Cleared so the test can see that only a successful attach sets the program's task.
  Program_Task_Id = -1;
  Target_Cmds::Attach_Words words;
  EXPECT_EQ(-1, Target_Cmds::Attach_Program(task, "never_loaded.omf", words));
  EXPECT_EQ(-1, Program_Task_Id);
  EXPECT_EQ(0, Target_Cmds::Attach_Program(task, "hello.omf", words));
  EXPECT_EQ(task, Program_Task_Id);
  EXPECT_EQ(task, words.Task);
  uint32_t address = 0x1234;
  // Get_Start_Address returns 0 and leaves the address it was given unchanged.
  EXPECT_EQ(0, Target_Cmds::Get_Start_Address(address));
  EXPECT_EQ(0x1234u, address);

  // The file name travels in a 1024-byte buffer: a longer one is refused
  // aloud, without a client call.
  Program_Task_Id = -1;
  // Clears the log so that the empty check covers only the 1024-character name.
  simtarget::clear_call_log();
  EXPECT_EQ("File name longer than 1023 characters\n", printed_by([&] {
              EXPECT_EQ(-1, Target_Cmds::Attach_Program(
                                task, std::string(1024, 'f'), words));
            }));
  EXPECT_TRUE(simtarget::call_log().empty());
  EXPECT_EQ(-1, Program_Task_Id);
  // A 1023-character name prints nothing, makes one module lookup in the client, misses, and
  // leaves the task unset.
  EXPECT_EQ("", printed_by([&] {
              EXPECT_EQ(-1, Target_Cmds::Attach_Program(
                                task, std::string(1023, 'f'), words));
            }));
  EXPECT_EQ(1u, calls_named("wtxObjModuleFindId").size());
}

// Nine empty arguments, one NUL each, plus "first" fill the table's ten slots, so any further
// argument is refused. A count of -1 returns 0 and leaves the table empty, since a full ten are
// accepted afterwards; a text without its terminating NUL is refused.
TEST_F(Symbols_Test, TheSecondArgumentTableHoldsTenArguments) {
  const std::string too_many = "=> No more than 10 arguments allowed.\n";
  EXPECT_EQ(0,
            Target_Cmds::Program_Arguments(9, std::string(9, '\0').data(), 9));
  EXPECT_EQ(0, Target_Cmds::Profiled_Arguments("first"));
  EXPECT_EQ(too_many + "=> Profiler not started.\n", printed_by([] {
              EXPECT_EQ(-1, Target_Cmds::Profiled_Arguments("again"));
            }));
  EXPECT_EQ(too_many, printed_by([] {
              EXPECT_EQ(-1, Target_Cmds::Program_Arguments(1, "x", 2));
            }));
  EXPECT_EQ(0, Target_Cmds::Program_Arguments(-1, nullptr, 0));
  EXPECT_EQ(-1, Target_Cmds::Program_Arguments(1, "xy", 2)); // no terminator
  EXPECT_EQ(
      0, Target_Cmds::Program_Arguments(10, std::string(10, '\0').data(), 10));
}

} // namespace
