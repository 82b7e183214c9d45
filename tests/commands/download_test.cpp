// Download and unload commands, the object names and the load records.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "commands/target_cmds_internal.h"
#include "common/d_env.h"

namespace {

using command_test::calls_named;
using command_test::Command_Test;
using command_test::Detached_Command_Test;
using command_test::example_path;
using command_test::printed_by;

// The suffix test is exact and only the last ".zef" is replaced, so "x.ZEF" and a bare ".zef" keep
// their text and get ".omf" appended, "abc.zef.zef" loses only its final suffix, and an empty name
// yields ".omf" alone.
TEST(Object_File_Name, ZefBecomesOmfAnythingElseGetsOmfAppended) {
  const struct {
    const char *name;
    const char *object;
  } cases[] = {
      {"a.zef", "a.omf"},
      {"a", "a.omf"},
      {"abc.zef.zef", "abc.zef.omf"},
      {"x.ZEF", "x.ZEF.omf"},
      {"prog.exe", "prog.exe.omf"},
      {".zef", ".zef.omf"},
      {"", ".omf"},
      {"dir/p.zef", "dir/p.omf"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.object, Target_Cmds::Object_File_Name(c.name)) << c.name;
}

// The table of load records alone, without a target.
class Load_Records_Test : public Detached_Command_Test {
protected:
  // Mirrors the three words the record functions fill; the defaulted comparison lets a test
  // compare whole triples in one EXPECT_EQ.
  struct Words {
    int32_t text, data, bss;
    bool operator==(const Words &) const = default;
  };
  // Returns the words after Paths_To_C has had them by reference, so a test sees what it writes
  // back: for a name already recorded, the stored addresses rather than the ones passed in.
  static Words paths(const std::string &name, Words words) {
    Target_Cmds::Paths_To_C(name, words.text, words.data, words.bss);
    return words;
  }
  // Starts from 7s so that a result of None shows File_Name_To_C wrote -1 into all three on a miss
  // instead of leaving them untouched.
  static Words lookup(const std::string &name) {
    Words words{7, 7, 7};
    Target_Cmds::File_Name_To_C(name, words.text, words.data, words.bss);
    return words;
  }
  static constexpr Words None{-1, -1, -1};
};

TEST_F(Load_Records_Test, TheFirstAddressesOfANameAreKept) {
  EXPECT_EQ(None, lookup("a"));
  EXPECT_EQ((Words{1, 2, 3}), paths("a", {1, 2, 3}));
  // A second recording of "a" changes nothing in the table and hands back {1, 2, 3}, the addresses
  // stored first.
  EXPECT_EQ((Words{1, 2, 3}), paths("a", {4, 5, 6}));
  EXPECT_EQ((Words{1, 2, 3}), lookup("a"));
  EXPECT_EQ((Words{4, 5, 6}), paths("b", {4, 5, 6}));
  EXPECT_EQ((Words{4, 5, 6}), lookup("b"));
  EXPECT_EQ(None, lookup("c"));
}

TEST_F(Load_Records_Test, ARecordWithTextZeroIsTakenOverByTheNextName) {
  // A record whose text word is 0 is not found, so the next name to be recorded takes it over and
  // "zero" stays missing.
  paths("zero", {0, 2, 3});
  EXPECT_EQ(None, lookup("zero"));
  paths("next", {9, 9, 9});
  EXPECT_EQ((Words{9, 9, 9}), lookup("next"));
  EXPECT_EQ(None, lookup("zero"));
  // A search ends at the first free record.
  paths("minus", {-1, 5, 5});
  paths("after", {8, 8, 8});
  EXPECT_EQ((Words{8, 8, 8}), lookup("after"));
}

TEST_F(Load_Records_Test, AHundredNamesAreRecordedAndNoMore) {
  for (int i = 1; i <= 100; ++i)
    paths("f" + std::to_string(i), {i, i, i});
  // The 101st name is refused, yet its own words come back unchanged rather than None, so only the
  // lookup shows the refusal.
  EXPECT_EQ((Words{5, 6, 7}), paths("f101", {5, 6, 7}));
  EXPECT_EQ(None, lookup("f101"));
  EXPECT_EQ((Words{1, 1, 1}), lookup("f1"));
  EXPECT_EQ((Words{100, 100, 100}), lookup("f100"));
  // Start_Up empties the table, so even the first name is gone afterwards.
  Target_Cmds::Start_Up();
  EXPECT_EQ(None, lookup("f1"));
}

class Download_Command_Test : public Command_Test {
protected:
  void SetUp() override {
    Command_Test::SetUp();
    // The vector is static, so it would keep the previous test's entries without this; the hooks
    // capture nothing and reach it through the class.
    collected.clear();
    Data_Collection_Hooks::Hooks hooks;
    hooks.Start_Profiling = [](const std::string &file, bool enable) {
      collected.push_back("profiling " + file + (enable ? " on" : " off"));
    };
    hooks.Download_Data = [](const std::string &file) {
      collected.push_back("write " + file);
    };
    Data_Collection_Hooks::Install(hooks);
  }
  static std::string hello() { return example_path("hello.zef"); }
  static inline std::vector<std::string> collected;
};

TEST_F(Download_Command_Test,
       ALoadIsFollowedByTheProfilingSwitchAndTheWriteTransfer) {
  Run_Options.Profiling = true;
  Target_Cmds::Stepping = true;
  // Both values of the two flags must give the same words, the same two hook calls in order and a
  // single load, so these outcomes do not depend on the flags.
  for (const bool flags : {true, false}) {
    SCOPED_TRACE(flags);
    collected.clear();
    simtarget::clear_call_log();
    // Preset to 9 so each of the four expected words shows Download wrote it.
    Target_Cmds::Load_Words words{9, 9, 9, 9};
    EXPECT_EQ(0, Target_Cmds::Download(hello(), flags, flags, words));
    EXPECT_EQ(
        (std::vector<int32_t>{1, 0, 1, 1}),
        (std::vector<int32_t>{words.Start_Word, words.W2, words.W3, words.W4}));
    EXPECT_EQ(IDLE, Run_State);
    EXPECT_FALSE(Target_Cmds::Stepping);
    EXPECT_EQ((std::vector<std::string>{"profiling " + hello() + " on",
                                        "write " + hello()}),
              collected);
    const std::vector<std::string> loads = calls_named("wtxObjModuleLoad");
    ASSERT_EQ(1u, loads.size());
    // The client is asked to load the quoted object name, not the ".zef" path that was passed in.
    EXPECT_NE(std::string::npos,
              loads[0].find("\"" + example_path("hello.omf") + "\""));
  }
  // After two loads of the same file the record still holds one set of addresses, readable by the
  // source name.
  int32_t text = 0, data = 0, bss = 0;
  Target_Cmds::File_Name_To_C(hello(), text, data, bss);
  EXPECT_EQ(0x00100000, text);
  EXPECT_EQ(0x00108000, data);
  EXPECT_EQ(0, bss);
}

// Nothing is left loading either: an interrupt request made while the
// target server held the load goes with it, and a later one finds nothing
// to keep.
TEST_F(Download_Command_Test, ARefusedLoadChangesNothingElse) {
  // The delayed load keeps Run_State at LOADING long enough for the thread below to interrupt it
  // 100 ms in, and the load then fails.
  simtarget::apply_description("delay-call wtxObjModuleLoad 1 300\n"
                               "fail-loads 5\n");
  Target_Cmds::Stepping = true;
  Target_Cmds::Load_Words words{9, 9, 9, 9};
  std::thread ctrl_c([] {
    while (Run_State != LOADING)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Target_Cmds::Interrupt_Target();
  });
  printed_by([&] {
    EXPECT_EQ(-1, Target_Cmds::Download(hello(), true, true, words));
  });
  ctrl_c.join();
  EXPECT_EQ(IDLE, Run_State);
  // The interrupt made during the load is dropped once Download returns -1, and one made
  // afterwards at IDLE leaves nothing pending either.
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
  Target_Cmds::Interrupt_Target();
  EXPECT_FALSE(Shared_State.Interrupt_Pending);
  // The failure leaves Stepping, the caller's words and the hooks alone, and records no addresses:
  // the lookup gives -1.
  EXPECT_TRUE(Target_Cmds::Stepping);
  EXPECT_EQ(9, words.Start_Word);
  EXPECT_TRUE(collected.empty());
  int32_t text = 0, data = 0, bss = 0;
  Target_Cmds::File_Name_To_C(hello(), text, data, bss);
  EXPECT_EQ(-1, text);
}

TEST_F(Download_Command_Test,
       ADataCollectionFailureLeavesTheModuleLoadedAndRecorded) {
  // Throwing from the profiling hook shows that the load and its record are done before data
  // collection starts, and that the exception leaves Run_State at IDLE.
  Data_Collection_Hooks::Hooks hooks;
  hooks.Start_Profiling = [](const std::string &, bool) {
    throw D_Env::EXIT_DAEMON_QUIETLY();
  };
  Data_Collection_Hooks::Install(hooks);
  Target_Cmds::Load_Words words;
  EXPECT_THROW(Target_Cmds::Download(hello(), true, true, words),
               D_Env::EXIT_DAEMON_QUIETLY);
  EXPECT_EQ(IDLE, Run_State);
  int32_t text = 0, data = 0, bss = 0;
  Target_Cmds::File_Name_To_C(hello(), text, data, bss);
  EXPECT_EQ(0x00100000, text);
  Target_Cmds::Reloc_Info info;
  EXPECT_EQ(0, Target_Cmds::Get_Reloc_Info(hello(), info));
}

TEST_F(Download_Command_Test, RelocationInfoAndUnloadNameTheObjectFile) {
  Target_Cmds::Load_Words words;
  ASSERT_EQ(0, Target_Cmds::Download(hello(), true, true, words));
  Target_Cmds::Reloc_Info info;
  EXPECT_EQ(0, Target_Cmds::Get_Reloc_Info(hello(), info));
  EXPECT_EQ(0x00100000u, info.Text);
  EXPECT_EQ(0x00108000u, info.Data);
  EXPECT_GT(info.Text_Size, 0u);
  // Once unloaded, the file cannot be unloaded again and has no relocation info; a file never
  // loaded fails the same way.
  EXPECT_EQ(0, Target_Cmds::Unload(hello()));
  EXPECT_EQ(-1, Target_Cmds::Unload(hello()));
  EXPECT_EQ(-1, Target_Cmds::Unload_File(example_path("never_loaded")));
  EXPECT_EQ(-1, Target_Cmds::Get_Reloc_Info(hello(), info));
}

TEST_F(Download_Command_Test,
       ObjectNamesOverTheBufferAreRefusedWithoutAClientCall) {
  // Each command prints the same line, returns -1 and leaves the call log empty, so the length is
  // checked before any client call.
  const std::string too_long(1020, 'n'); // 1024 with ".omf"
  const std::string line = "Object file name longer than 1023 characters\n";
  Target_Cmds::Load_Words words;
  Target_Cmds::Reloc_Info info;
  EXPECT_EQ(line, printed_by([&] {
              EXPECT_EQ(-1, Target_Cmds::Download(too_long, true, true, words));
            }));
  EXPECT_EQ(line, printed_by([&] {
              EXPECT_EQ(-1, Target_Cmds::Get_Reloc_Info(too_long, info));
            }));
  EXPECT_EQ(line,
            printed_by([&] { EXPECT_EQ(-1, Target_Cmds::Unload(too_long)); }));
  EXPECT_EQ(IDLE, Run_State);
  EXPECT_TRUE(simtarget::call_log().empty());
  // One character less reaches the client.
  printed_by([&] { Target_Cmds::Unload(too_long.substr(1)); });
  EXPECT_EQ(1u, calls_named("wtxObjModuleFindId").size());
}

} // namespace
