// Task commands: the host-side task list, suspend and resume, attaching to
// a program that another tool loaded, the symbol at an address, and the
// small queries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <string>

#include "commands/target_cmds.h"
#include "config/config_binding.h"
#include "target_commands_fixture.h"

namespace {

using client_test::calls_named;
using command_test::printed_by;

// A missing id is printed right after "tid", with a space for non-negative ids and the minus sign
// in that place for negative ones, and with no space before "exists".
TEST(TaskList, AnIdNotListedIsReportedWithItsSignedImage) {
  struct Case {
    int32_t task;
    const char *line;
  } cases[] = {
      {5, "No such tid 5exists\n"},
      {0, "No such tid 0exists\n"},
      {-1, "No such tid-1exists\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(printed_by([&] { Target_Cmds::Remove_Task(c.task); }), c.line);
    EXPECT_EQ(
        printed_by([&] { Target_Cmds::Set_Task_State(c.task, false, 3); }),
        c.line);
  }
}

// Id 41 is added twice, so the list holds two nodes for it and each removal takes away one. A
// third removal finds none; a state change on a listed id prints nothing.
TEST(TaskList, EachRemovalTakesOneNodeOfTheId) {
  Target_Cmds::Add_Task(41);
  Target_Cmds::Add_Task(42);
  Target_Cmds::Add_Task(41);
  const std::string quiet = printed_by([] {
    Target_Cmds::Set_Task_State(41, false, 9);
    Target_Cmds::Remove_Task(41);
    Target_Cmds::Remove_Task(42);
    Target_Cmds::Remove_Task(41);
  });
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(printed_by([] { Target_Cmds::Remove_Task(41); }),
            "No such tid 41exists\n");
}

// A program that another tool loaded as "hello.out", with a task of it.
class LoadedElsewhere : public client_test::Program_Test {
protected:
  // Shared state is reset before the client fixture starts. The module is then loaded under the
  // name "hello.out" and a task is started at main; the log is cleared so that each test sees only
  // its own client calls.
  void SetUp() override {
    command_test::reset_shared_state();
    Program_Test::SetUp();
    attach_afresh("load-module \"" + client_test::example_path("hello.omf") +
                  "\" as \"hello.out\"\n");
    task_ = start({}, "main");
    ASSERT_NE(task_, 0);
    simtarget::clear_call_log();
  }
  int32_t task_ = 0;
};

// Attach drops the directory and replaces the last three characters with "out", clamping at the
// empty string: "hello.omf" becomes "hello.out", "hello" becomes "heout", and "x" or "" become
// "out". Only "hello.out" is found.
TEST_F(LoadedElsewhere, AttachAsksForTheFileNameEndingInOut) {
  struct Case {
    const char *file;
    const char *module;
    int32_t status;
  } cases[] = {
      {"hello.zef", "hello.out", 0},
      {"/home/user/build/hello.zef", "hello.out", 0},
      {"hello.out", "hello.out", 0},
      {"hello.omf", "hello.out", 0},
      {"hello", "heout", -1},
      {"x", "out", -1},
      {"", "out", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    simtarget::clear_call_log();
    Target_Cmds::Attach_Words words;
    // Set nonzero so that the test can see a successful attach clear it.
    words.Reserved = 0xDEAD;
    EXPECT_EQ(Target_Cmds::Attach(task_, c.file, words), c.status);
    EXPECT_EQ(calls_named("wtxObjModuleFindId"),
              std::vector<std::string>{std::string("wtxObjModuleFindId 0 \"") +
                                       c.module + "\""});
    // A failed lookup is checked only for its client call; the output words are not checked then.
    if (c.status != 0)
      continue;
    EXPECT_EQ(words.Task, task_);
    EXPECT_EQ(words.Reserved, 0u);
    // The text and data addresses of the module as loaded; bss is reported as 0.
    EXPECT_EQ(words.Text, 0x00100000u);
    EXPECT_EQ(words.Data, 0x00108000u);
    EXPECT_EQ(words.Bss, 0u);
    // A successful attach suspends the task exactly once.
    EXPECT_EQ(calls_named("wtxContextSuspend").size(), 1u);
  }
}

// Attach and the raw relocation query have no name buffer of their own: a
// path of any length reaches the client, which finds the module by its base
// name.
TEST_F(LoadedElsewhere, LongPathsReachTheClientWhole) {
  // A 2000-character directory is far beyond the 1023-character limit that Attach_Program
  // enforces, yet both calls here succeed and print nothing.
  const std::string directory(2000, 'd');
  Target_Cmds::Attach_Words words;
  std::string printed = printed_by([&] {
    EXPECT_EQ(Target_Cmds::Attach(task_, directory + "/hello.zef", words), 0);
  });
  EXPECT_EQ(calls_named("wtxObjModuleFindId"),
            std::vector<std::string>{"wtxObjModuleFindId 0 \"hello.out\""});
  Target_Cmds::Reloc_Info info;
  printed += printed_by([&] {
    EXPECT_EQ(Target_Cmds::Reloc_Info_Raw("/" + directory + "/hello.out", info),
              0);
  });
  EXPECT_EQ(info.Text, 0x00100000u);
  EXPECT_EQ(printed, "");
}

TEST_F(LoadedElsewhere, TheAttachedTaskIsSuspendedResumedAndCurrent) {
  // A program that runs on once resumed, as hello would not: it would have
  // ended by the time of the suspend.
  attach_afresh("load-module \"" + client_test::example_path("forever.omf") +
                "\" as \"forever.out\"\n");
  const int32_t task = start({}, "main");
  ASSERT_NE(task, 0);
  Target_Cmds::Attach_Words words;
  ASSERT_EQ(Target_Cmds::Attach(task, "forever.zef", words), 0);
  // The argument is ignored; the answer is the task that the attach made current.
  EXPECT_EQ(Target_Cmds::Get_Current_Task(12345), task);
  EXPECT_EQ(Target_Cmds::Task_Resume(task), 0);
  EXPECT_EQ(Target_Cmds::Task_Suspend(task), 0);
  EXPECT_EQ(Target_Cmds::Detach(task), 0);
  printed_by([] {
    // Suspend and resume of a task that does not exist give -1; what they print is discarded.
    EXPECT_EQ(Target_Cmds::Task_Suspend(0x1234), -1);
    EXPECT_EQ(Target_Cmds::Task_Resume(0x1234), -1);
  });
}

// Reloc_Info_Raw keeps the base name exactly as given: "hello.out" is found under any directory,
// while "hello.zef" is not mapped to it and gives -1.
TEST_F(LoadedElsewhere, RelocationInformationOfTheModuleAsNamed) {
  Target_Cmds::Reloc_Info info;
  EXPECT_EQ(Target_Cmds::Reloc_Info_Raw("/elsewhere/hello.out", info), 0);
  EXPECT_EQ(info.Text, 0x00100000u);
  EXPECT_EQ(info.Data, 0x00108000u);
  EXPECT_GT(info.Text_Size, 0u);
  EXPECT_EQ(Target_Cmds::Reloc_Info_Raw("hello.zef", info), -1)
      << "no name mapping";
}

class SymbolForValue : public client_test::Program_Test {};

// Get_Symbol_For_Value finds the symbol at or below an address. It reports that symbol's address
// and the next symbol's address, and cuts the name to 495 characters plus a NUL.
TEST_F(SymbolForValue, TheNameIsCutToWhatTheReplyFieldHolds) {
  const std::string long_name(600, 'n');
  // A module at 0x00170000 with main, a 600-character label over two nops, and short_one after
  // them.
  const std::string path = write_module(
      "names.omf", 0x00170000,
      "main:   ret\n" + long_name +
          ":\n        nop\n        nop\nshort_one:\n        nop\n");
  ASSERT_EQ(load(path), 0);
  // The lookups below use an address past the start of the long symbol, so the nearest symbol at
  // or below it is that symbol and not main.
  const uint32_t long_address = symbol(long_name.c_str());
  std::array<char, Target_Cmds::Symbol_Name_Field> name;
  name.fill('x');
  uint32_t value = 0;
  uint32_t next = 0;
  ASSERT_EQ(
      Target_Cmds::Get_Symbol_For_Value(long_address + 4, name, value, next),
      0);
  EXPECT_EQ(std::string(name.data()), long_name.substr(0, 495));
  EXPECT_EQ(value, long_address);
  EXPECT_EQ(next, symbol("short_one"));

  ASSERT_EQ(
      Target_Cmds::Get_Symbol_For_Value(symbol("short_one"), name, value, next),
      0);
  EXPECT_STREQ(name.data(), "short_one");
  // "short_one" takes nine characters and its NUL goes at index 9, so index 10 still holds an 'n'
  // from the earlier long name.
  EXPECT_EQ(name[10], 'n') << "only the name and its NUL are written";
}

// No symbol lies at or below 0x10, so the call gives -1 and writes none of its outputs, not even
// the name field.
TEST_F(SymbolForValue, NothingIsWrittenWhenNoSymbolLiesAtOrBelow) {
  std::array<char, Target_Cmds::Symbol_Name_Field> name;
  name.fill('x');
  uint32_t value = 7;
  uint32_t next = 8;
  EXPECT_EQ(Target_Cmds::Get_Symbol_For_Value(0x10, name, value, next), -1);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(next, 8u);
  for (char c : name)
    ASSERT_EQ(c, 'x');
}

TEST(TaskQueries, TheFixedAnswers) {
  EXPECT_FALSE(Target_Cmds::Task_Query(1, 2));
  EXPECT_EQ(Target_Cmds::Verify_Task(99), 0);
  // Free_Memory is only required to return without throwing.
  Target_Cmds::Free_Memory(0x00200000);
  const bool was = Config_Binding::Is_Orvo;
  Config_Binding::Is_Orvo = true;
  EXPECT_EQ(Target_Cmds::Compiler_Key(), "orvo_compiler_key ");
  Config_Binding::Is_Orvo = false;
  EXPECT_EQ(Target_Cmds::Compiler_Key(), "");
  // Puts the global flag back for the tests that follow.
  Config_Binding::Is_Orvo = was;
}

// File_Time gives the local calendar date and the seconds since midnight with their fraction. A
// missing file raises TIME_ERROR, whereas File_Exists just answers false.
TEST(HostFiles, ExistenceAndModificationTime) {
  client_test::Scoped_Work_Directory work;
  const std::string file = client_test::write_file(work.path(), "f.txt", "x");
  EXPECT_TRUE(Target_Cmds::File_Exists(file));
  EXPECT_FALSE(Target_Cmds::File_Exists(file + ".missing"));

  std::tm when{};
  when.tm_year = 2021 - 1900;
  // tm_mon counts from 0, so 2 here is the third month, and File_Time reports it as 3.
  when.tm_mon = 2;
  when.tm_mday = 14;
  when.tm_hour = 15;
  when.tm_min = 9;
  when.tm_sec = 26;
  when.tm_isdst = -1;
  // Access and modification times are both set to the same local instant plus half a second;
  // tm_isdst of -1 lets mktime decide daylight saving.
  const struct timespec times[2] = {{std::mktime(&when), 500000000},
                                    {std::mktime(&when), 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const Target_Cmds::Calendar_Time t = Target_Cmds::File_Time(file);
  EXPECT_EQ(t.Year, 2021);
  EXPECT_EQ(t.Month, 3);
  EXPECT_EQ(t.Day, 14);
  // 15 h 9 min 26.5 s is 54000 + 540 + 26.5 = 54566.5 seconds after midnight.
  EXPECT_DOUBLE_EQ(t.Seconds, 15 * 3600 + 9 * 60 + 26.5);
  EXPECT_THROW(Target_Cmds::File_Time(file + ".missing"), Calendar::TIME_ERROR);
}

} // namespace
