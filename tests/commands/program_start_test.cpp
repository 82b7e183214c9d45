// Program arguments, the program start and the console connection commands,
// through the client and the simulated target.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "command_fixture.h"

namespace {

using command_test::calls_named;
using command_test::Command_Test;
using command_test::printed_by;
using Strings = std::vector<std::string>;

// This line is printed only for refusals caused by the count. Refusals caused by the shape of the
// field print nothing.
const std::string Too_Many = "=> No more than 10 arguments allowed.\n";

class Program_Start_Test : public Command_Test {
protected:
  void SetUp() override {
    Command_Test::SetUp();
    // Every test in this suite starts with the echo_args program downloaded.
    ASSERT_EQ(0, download("echo_args"));
  }

  // Starts the program at entry; gives the status and, in arguments, what
  // the started task was given (empty when no task was created).
  static int32_t start(const std::string &entry, Strings &arguments) {
    // Clearing first makes sure the last logged context creation belongs to this start.
    simtarget::clear_call_log();
    int32_t task = 0;
    const int32_t status = Target_Cmds::Start_Program(entry, false, task);
    arguments.clear();
    const Strings creates = calls_named("wtxContextCreate");
    if (!creates.empty()) {
      const std::string &line = creates.back();
      // Each :"..." field of the logged creation line is one argument, and group 1 is its text. An
      // empty argument gives an empty string.
      static const std::regex argument(":\"([^\"]*)\"");
      for (auto it = std::sregex_iterator(line.begin(), line.end(), argument);
           it != std::sregex_iterator(); ++it)
        arguments.push_back((*it)[1]);
    }
    return status;
  }

  static Strings started_with() {
    Strings arguments;
    EXPECT_EQ(0, start("main", arguments));
    return arguments;
  }

  // The field holds count strings, each ended by a NUL. Its length is passed explicitly, so
  // embedded NULs survive.
  static int32_t append(int32_t count, const std::string &field) {
    return Target_Cmds::Set_Program_Arguments(count, field.data(),
                                              field.size());
  }

  static void store_ten() {
    // The length of 20 is needed because the literal holds embedded NULs: ten one-character
    // arguments, each with its terminator.
    ASSERT_EQ(0, append(10, std::string("0\0"
                                        "1\0"
                                        "2\0"
                                        "3\0"
                                        "4\0"
                                        "5\0"
                                        "6\0"
                                        "7\0"
                                        "8\0"
                                        "9\0",
                                        20)));
  }
};

TEST_F(Program_Start_Test, ArgumentsAreKeptInOrderAndPassedAtEachStart) {
  // Appends add to the stored list. "a" and "bc" come first, and a count of zero below adds
  // nothing.
  EXPECT_EQ(0, append(2, std::string("a\0bc\0", 5)));
  EXPECT_EQ(0, append(2, std::string("\0d e\0", 5))); // an empty argument
  EXPECT_EQ(0, append(0, ""));
  EXPECT_EQ((Strings{"a", "bc", "", "d e"}), started_with());
  // The list is kept after a start and passed again at the next one.
  EXPECT_EQ((Strings{"a", "bc", "", "d e"}), started_with());
  // Any negative count clears the list, -7 as well as -1, and a null field is allowed with it.
  EXPECT_EQ(0, Target_Cmds::Set_Program_Arguments(-7, nullptr, 0));
  EXPECT_EQ(0, Target_Cmds::Set_Program_Arguments(-1, nullptr, 0));
  EXPECT_EQ(Strings{}, started_with());
}

TEST_F(Program_Start_Test, RefusedAppendsStoreNothing) {
  struct Case {
    const char *what;
    bool ten_stored;
    int32_t count;
    std::string field;
    std::string printed;
  };
  // The cases cover the limit of ten arguments: eleven at once, one over ten stored, INT32_MAX on
  // top of ten (a sum past the 32-bit range), and INT32_MAX alone. They then cover fields with
  // fewer terminators than the count, and an empty field.
  const Case cases[] = {
      {"eleven at once", false, 11, std::string(22, '\0'), Too_Many},
      {"one more than ten", true, 1, std::string("x\0", 2), Too_Many},
      {"a count that would overflow", true, INT32_MAX, std::string("x\0", 2),
       Too_Many},
      {"largest count", false, INT32_MAX, std::string("x\0", 2), Too_Many},
      {"no terminator in the field", false, 1, "abc", ""},
      {"second terminator outside the field", false, 2, std::string("a\0b", 3),
       ""},
      {"empty field", false, 1, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins from an empty list and stores ten only where it asks to.
    ASSERT_EQ(0, Target_Cmds::Set_Program_Arguments(-1, nullptr, 0));
    if (c.ten_stored)
      store_ten();
    const Strings before = started_with();
    int32_t status = 0;
    EXPECT_EQ(c.printed,
              printed_by([&] { status = append(c.count, c.field); }));
    EXPECT_EQ(-1, status);
    // A refused append leaves what the next start passes unchanged.
    EXPECT_EQ(before, started_with());
  }
  // A positive count with a null field is refused.
  EXPECT_EQ(-1, Target_Cmds::Set_Program_Arguments(1, nullptr, 0));
}

// Zero more on top of ten stays within the limit, so the append succeeds.
TEST_F(Program_Start_Test, CountZeroIsAcceptedWithTenStored) {
  store_ten();
  EXPECT_EQ(0, append(0, ""));
  EXPECT_EQ(10u, started_with().size());
}

TEST_F(Program_Start_Test, EntryOfTheFirstStartStaysUntilACleared) {
  Strings arguments;
  EXPECT_EQ(0, start("main", arguments));
  // Slot 0 still names main: the unknown entry is not looked for.
  EXPECT_EQ(0, start("no_such_entry", arguments));
  // Clearing the arguments also drops the kept entry, so the next start must look its entry up.
  ASSERT_EQ(0, Target_Cmds::Set_Program_Arguments(-1, nullptr, 0));
  std::string printed =
      printed_by([&] { EXPECT_EQ(-1, start("no_such_entry", arguments)); });
  EXPECT_EQ("Orvo daemon: Cannot find entry point no_such_entry\n", printed);
  // A failed start keeps the entry it was given.
  printed = printed_by([&] { EXPECT_EQ(-1, start("main", arguments)); });
  EXPECT_EQ("Orvo daemon: Cannot find entry point no_such_entry\n", printed);
}

TEST_F(Program_Start_Test, StackSizeComesFromTheRunOptions) {
  Run_Options.Stack_Size = 8192;
  started_with();
  const Strings creates = calls_named("wtxContextCreate");
  ASSERT_EQ(1u, creates.size());
  // The stack size appears as a decimal field of the logged creation line.
  EXPECT_NE(std::string::npos, creates[0].find(" 200 9 0 8192 ")) << creates[0];
}

TEST_F(Program_Start_Test, ConsoleConnectionStubsGiveTheirValuesBack) {
  // The starting values let the test show which outputs each stub leaves alone.
  int32_t port = 77, socket = 5, handle = 3, remaining = 12, count = 9;
  simtarget::clear_call_log();
  EXPECT_EQ(0, Target_Cmds::Get_Port_No(1, port));
  EXPECT_EQ(77, port);
  // With port 1 Target_Socket stays 0. With the port value 77 it takes the socket given, 5.
  EXPECT_EQ(0, Target_Cmds::Connect_To_Socket(1, socket));
  EXPECT_EQ(0, Target_Socket);
  EXPECT_EQ(0, Target_Cmds::Connect_To_Socket(port, socket));
  EXPECT_EQ(5, Target_Socket);
  EXPECT_EQ(0, Target_Cmds::Set_Io_Mode(-1, 0, 1));
  EXPECT_EQ(0, Target_Cmds::Io_Read(handle, 1, remaining, 1));
  EXPECT_EQ(3, handle);
  EXPECT_EQ(12, remaining);
  EXPECT_EQ(0, Target_Cmds::Io_Write(1));
  EXPECT_EQ(0, Target_Cmds::Io_Flush(1, count));
  EXPECT_EQ(9, count);
  // None of the console stubs makes a target call.
  EXPECT_TRUE(simtarget::call_log().empty());
}

TEST_F(Program_Start_Test, InputIsSentUpToItsFirstNul) {
  // Only "ab" is sent, with length 2. An empty input is still written, as "" with length 0.
  Target_Cmds::Send_Input(std::string("ab\0cd", 5));
  Target_Cmds::Send_Input("");
  const Strings writes = calls_named("wtxVioWrite");
  ASSERT_FALSE(writes.empty());
  EXPECT_NE(std::string::npos, writes[0].find(" \"ab\" 2")) << writes[0];
  for (std::size_t i = 1; i < writes.size(); ++i)
    EXPECT_NE(std::string::npos, writes[i].find(" \"\" 0")) << writes[i];
}

TEST_F(Program_Start_Test, StopProgramStopsTheProgramTask) {
  int32_t task = 0;
  ASSERT_EQ(0, Target_Cmds::Start_Program("main", false, task));
  // Stop_Program acts on Program_Task_Id, so the started task is stored there first.
  Program_Task_Id = task;
  simtarget::clear_call_log();
  Target_Cmds::Stop_Program();
  // The program's run time ends its tasks.
  bool a_stop_asked = false;
  for (const std::string &line : calls_named("wtxSymFind"))
    a_stop_asked |= line.find("\"_a_stop\"") != std::string::npos;
  EXPECT_TRUE(a_stop_asked);
}

} // namespace
