// Object download and unload, and where the sections of a module went.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "client_fixture.h"

namespace {

using client_test::calls_named;
using client_test::Client_Test;
using client_test::example_path;
using client_test::Scoped_Work_Directory;
using client_test::write_file;
using Strings = std::vector<std::string>;

// `path` made longer by nested names of at most 200 characters, until it is
// `length` characters long.
std::string nested_to_length(std::string path, std::size_t length) {
  // Each pass appends "/" and up to 200 'd's, and the loop stops once 201 or fewer characters are
  // missing; the "- 3" keeps at least two characters for the last part. Going from 20 characters
  // toward 1024, the passes reach 221, 422, 623 and 824. length must exceed path.size(), since the
  // differences are unsigned.
  while (length - path.size() > 201)
    path +=
        "/" +
        std::string(std::min<std::size_t>(200, length - path.size() - 3), 'd');
  // The last part fills the gap exactly: at 824 characters, "/" and 199 'e's make 1024.
  return path + "/" + std::string(length - path.size() - 1, 'e');
}

class Download_Test : public Client_Test {
protected:
  // The calls of the call log made by the functions named, in order.
  static Strings calls_of(const std::set<std::string> &functions) {
    // A line's function is its first word, the text before the first space, or the whole line when
    // the line has no space.
    Strings kept;
    for (const std::string &line : simtarget::call_log())
      if (functions.count(line.substr(0, line.find(' '))))
        kept.push_back(line);
    return kept;
  }
  std::string module(const std::string &name, const std::string &text) {
    // Modules are written into the scoped working directory, so download_file gets a full path
    // inside it.
    return write_file(directory.path(), name, text);
  }
  // The WTX error text of the client's handle, used to build the messages the tests expect.
  std::string wtx_error_text() { return wtxErrMsgGet(Vw_Target::wtx_handle); }
  Scoped_Work_Directory directory;
};

// The log shows the error handler added and removed, the tool detached and the connection reopened
// and reattached, then one load whose last word is the flag 2; the load's result record is freed
// last.
TEST_F(Download_Test, LoadsOverAFreshConnectionAfterTheWorkingDirectory) {
  // Each output starts at 1, so a 0 afterwards shows the address was written; hello.omf gives 0
  // for bss.
  uint32_t text = 1, data = 1, bss = 1;
  client_test::capture_output();
  EXPECT_EQ(0, download("hello.omf", &text, &data, &bss));
  EXPECT_EQ("", client_test::captured_output());
  EXPECT_EQ(0x00100000u, text);
  EXPECT_EQ(0x00108000u, data);
  EXPECT_EQ(0u, bss);
  // The host's working directory, here the scoped one, is what the target receives as its default
  // path.
  EXPECT_EQ(directory.path().string(), simtarget::default_path());
  EXPECT_EQ(
      (Strings{"wtxErrClear", "wtxErrHandlerAdd", "wtxErrHandlerRemove 1",
               "wtxToolDetach", "wtxTerminate", "wtxInitialize",
               "wtxToolAttach \"sim\" \"orvoRemoteExecution\"", "wtxVioChanGet",
               "wtxObjModuleLoad 0 {\"" + example_path("hello.omf") +
                   "\" 0 6 0 0 0 0} 2"}),
      calls_of({"wtxErrClear", "wtxErrHandlerAdd", "wtxErrHandlerRemove",
                "wtxToolDetach", "wtxTerminate", "wtxInitialize",
                "wtxToolAttach", "wtxVioChanGet", "wtxObjModuleLoad"}));
  // The load result is given back.
  EXPECT_EQ("wtxResultFree", simtarget::call_log().back());
}

// The host's working directory is read with room for 1024 characters: a
// name of 1024 characters is given to the target whole, one of 1025 cannot
// be read and the target is pointed at "." instead.
TEST_F(Download_Test, WorkingDirectoryOfUpTo1024CharactersIsGivenWhole) {
  // The path is made canonical so that it matches what current_path reports in the assert below.
  const std::string longest = nested_to_length(
      std::filesystem::canonical(directory.path()).string(), 1024);
  const std::string too_long = longest + "e";
  ASSERT_EQ(1024u, longest.size());
  ASSERT_EQ(1025u, too_long.size());
  const std::pair<std::string, std::string> cases[] = {{longest, longest},
                                                       {too_long, "."}};
  for (const auto &[working_directory, given] : cases) {
    SCOPED_TRACE(working_directory.size());
    std::filesystem::create_directories(working_directory);
    // The long directory becomes the working one for the rest of the case, so the download reads
    // it.
    const test_support::Directory_Change in(working_directory);
    ASSERT_EQ(working_directory, std::filesystem::current_path().string());
    // Each case attaches again with no directives before it downloads.
    attach_afresh("");
    client_test::capture_output();
    EXPECT_EQ(0, download("hello.omf"));
    EXPECT_EQ("", client_test::captured_output());
    EXPECT_EQ(given, simtarget::default_path());
  }
}

// With n failing loads there are n+1 tries, up to five, with flags alternating 2 and 1 and
// starting at 2. Each failure prints the WTX error, and five failures give -1 and "vw_download
// failed". For n = 1, the try with 2 fails and the try with 1 loads.
TEST_F(Download_Test, FiveLoadTriesWithAlternatingFlags) {
  struct Case {
    int failing;
    int32_t result;
    Strings flags;
  };
  const Case cases[] = {
      {0, 0, {"2"}},
      {1, 0, {"2", "1"}},
      {4, 0, {"2", "1", "2", "1", "2"}},
      {5, -1, {"2", "1", "2", "1", "2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failing);
    attach_afresh("fail-loads " + std::to_string(c.failing));
    client_test::capture_output();
    EXPECT_EQ(c.result, download("hello.omf"));
    const std::string output = client_test::captured_output();
    std::string expected;
    for (int i = 0; i < c.failing; ++i)
      expected += "Orvo daemon: wtxObjModuleLoad returned error message: " +
                  wtx_error_text() + "\n";
    if (c.result == -1)
      expected += "Orvo daemon: vw_download failed.\n";
    EXPECT_EQ(expected, output);
    Strings flags;
    // The flag is the last word of each logged load.
    for (const std::string &line : calls_named("wtxObjModuleLoad"))
      flags.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(c.flags, flags);
  }
}

// Of 150 undefined externs, only the first 100 are printed, numbered from 0. The download fails,
// and the module, found by its base name, is unloaded once, so a later find gives -1.
TEST_F(Download_Test,
       UndefinedSymbolsAreListedUpToAHundredAndTheModuleUnloaded) {
  std::string text = "section text at 0x00170000\nmain:\n";
  std::string expected = "Orvo daemon: Undefined Symbols:\n";
  for (int i = 0; i < 150; ++i) {
    // Each name is declared extern and used by a word, so it stays undefined after the load.
    const std::string name = "missing_" + std::to_string(i);
    text += "extern " + name + "\n word " + name + "\n";
    if (i < 100)
      expected += " Symbol " + std::to_string(i) + " " + name + "\n";
  }
  const std::string path = module("undefined.omf", text);
  client_test::capture_output();
  // The path given is a full one in the scoped directory, yet the module is looked up below by its
  // base name.
  EXPECT_EQ(-1, download_file(path));
  EXPECT_EQ(expected, client_test::captured_output());
  EXPECT_EQ((Strings{"wtxObjModuleFindId 0 \"undefined.omf\""}),
            calls_named("wtxObjModuleFindId"));
  EXPECT_EQ(1u, calls_named("wtxObjModuleUnload").size());
  EXPECT_EQ(-1, wtxObjModuleFindId(Vw_Target::wtx_handle, 0, "undefined.omf"));
}

// By the errors expected, kinds 2, 3 and 4 are text, data and bss; kind 1 is passed over and any
// other kind fails. Outputs start at 1 and come back 0 for kinds that are not found, so they are
// zeroed first. On a duplicate, the first section's address stays, as with 0x00170000 in "two
// text".
TEST_F(Download_Test, SectionsGiveTheStartAddressesOrAnError) {
  struct Case {
    const char *what;
    std::string text;
    int32_t result;
    const char *output;
    uint32_t text_start, data_start, bss_start;
  };
  const std::string text_section = "section text at 0x00170000\n nop\n";
  const Case cases[] = {
      {"no sections", "; nothing\n", 0, "", 0, 0, 0},
      {"all three",
       text_section + "section data at 0x00171000\n word 1\n"
                      "section bss at 0x00172000\n space 16\n",
       0, "", 0x00170000, 0x00171000, 0x00172000},
      {"skipped kind",
       "section notes kind 1 at 0x00173000\n word 1\n" + text_section, 0, "",
       0x00170000, 0, 0},
      {"unknown kind",
       text_section + "section odd kind 5 at 0x00173000\n word 1\n", -1,
       "Orvo daemon: encountered unknown section type.\n", 0x00170000, 0, 0},
      {"two text", text_section + "section more kind 2 at 0x00173000\n nop\n",
       -1, "Orvo daemon: more than one text section encountered.\n", 0x00170000,
       0, 0},
      {"two data",
       "section data at 0x00171000\n word 1\n"
       "section more kind 3 at 0x00173000\n word 1\n",
       -1, "Orvo daemon: more than one data section encountered.\n", 0,
       0x00171000, 0},
      {"two bss",
       "section bss at 0x00172000\n space 4\n"
       "section more kind 4 at 0x00173000\n space 4\n",
       -1, "Orvo daemon: more than one bss section encountered.\n", 0, 0,
       0x00172000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case reattaches with no directives before sections.omf is written again with the case's
    // text.
    attach_afresh("");
    uint32_t text = 1, data = 1, bss = 1;
    client_test::capture_output();
    EXPECT_EQ(c.result, download_file(module("sections.omf", c.text), &text,
                                      &data, &bss));
    EXPECT_EQ(c.output, client_test::captured_output());
    EXPECT_EQ(c.text_start, text);
    EXPECT_EQ(c.data_start, data);
    EXPECT_EQ(c.bss_start, bss);
    // A module refused for its sections is not left on the target.
    EXPECT_EQ(c.result == 0 ? 1 : 0,
              wtxObjModuleFindId(Vw_Target::wtx_handle, 0, "sections.omf") !=
                  -1);
  }
}

// The log must hold "wtxErrHandlerRemove 1" before "wtxToolDetach", with exactly one load and one
// handler added: the trap fires once and is not armed again.
TEST_F(Download_Test, AFailureInsideTheWorkingDirectoryStepIsTrapped) {
  // The step's first direct call fails: the trap ends the step, and the
  // download goes on with the load.
  simtarget::apply_description("fail-call wtxDirectCall 1");
  client_test::capture_output();
  EXPECT_EQ(0, download("hello.omf"));
  EXPECT_EQ("", client_test::captured_output());
  // The failed direct call leaves no routine call recorded on the simulated target.
  EXPECT_TRUE(simtarget::routine_calls().empty());
  const Strings log = simtarget::call_log();
  const auto removed =
      std::find(log.begin(), log.end(), "wtxErrHandlerRemove 1");
  const auto detached = std::find(log.begin(), log.end(), "wtxToolDetach");
  ASSERT_NE(log.end(), removed);
  EXPECT_LT(removed, detached);
  EXPECT_EQ(1u, calls_named("wtxObjModuleLoad").size());
  EXPECT_EQ(1u, calls_named("wtxErrHandlerAdd").size());
}

// Only one load is logged, so the failed removal does not make the download try again.
TEST_F(Download_Test, AFailedRemovalOfTheTrapDoesNotEndTheProgram) {
  // The trap is disarmed before its handler is taken away: the removal's
  // failure cuts nothing short, and the download goes on over the reopened
  // connection.
  simtarget::apply_description("fail-call wtxErrHandlerRemove 1");
  client_test::capture_output();
  EXPECT_EQ(0, download("hello.omf"));
  EXPECT_EQ("", client_test::captured_output());
  EXPECT_EQ(1u, calls_named("wtxObjModuleLoad").size());
}

// A record given back inside the trapped step fires the trap when the
// release fails; the release drops the failure and the step, and after it the
// download, go on as usual; so do releases that fail after the step (every
// release failing).
TEST_F(Download_Test, AFailedReleaseOfARecordNeitherEndsNorCutsTheDownload) {
  // "1" fails only the first wtxResultFree and "100" fails every one. In both cases the text
  // address and the default path come out as usual, and the handler is removed once.
  for (const char *failing : {"1", "100"}) {
    SCOPED_TRACE(failing);
    attach_afresh(std::string("fail-call wtxResultFree ") + failing);
    uint32_t text = 0;
    client_test::capture_output();
    EXPECT_EQ(0, download("hello.omf", &text));
    EXPECT_EQ("", client_test::captured_output());
    EXPECT_EQ(0x00100000u, text);
    EXPECT_EQ(directory.path().string(), simtarget::default_path());
    EXPECT_EQ(Strings{"wtxErrHandlerRemove 1"},
              calls_named("wtxErrHandlerRemove"));
    EXPECT_EQ(1u, calls_named("wtxObjModuleLoad").size());
  }
}

// A missing ioDefPathSet ends the download before the connection is reopened, so there is no
// wtxTerminate and no "vw_download failed" line. A failing wtxToolAttach follows one wtxTerminate,
// and its message ends with the WTX error and that line. In both cases the trap is removed once
// and nothing is loaded.
TEST_F(Download_Test, NoLoadWhenTheStepFailsOrTheConnectionCannotBeReopened) {
  struct Case {
    const char *directive;
    const char *output_start;
    bool reopened;
  };
  const Case cases[] = {
      {"missing-routine ioDefPathSet",
       "Orvo daemon: Error finding syscall ioDefPathSet\n", false},
      {"fail-call wtxToolAttach 1",
       "Orvo daemon: Tool attach (wtxToolAttach) failed.  Error message : ",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive);
    attach_afresh("");
    simtarget::apply_description(c.directive);
    client_test::capture_output();
    EXPECT_EQ(-1, download("hello.omf"));
    const std::string output = client_test::captured_output();
    EXPECT_EQ(c.reopened ? std::string(c.output_start) + wtx_error_text() +
                               "\nOrvo daemon: vw_download failed.\n"
                         : std::string(c.output_start),
              output);
    EXPECT_TRUE(calls_named("wtxObjModuleLoad").empty());
    EXPECT_EQ(Strings{"wtxErrHandlerRemove 1"},
              calls_named("wtxErrHandlerRemove"));
    EXPECT_EQ(c.reopened ? 1u : 0u, calls_named("wtxTerminate").size());
  }
}

// A connection lost to a failed reopen, or to a failed second attach, is
// tried again by the next download, which then loads as usual; the other
// operations work again over the new connection.
TEST_F(Download_Test, TheNextDownloadTriesALostConnectionAgain) {
  // One loss comes through download's reopen, the other through vw_initialize's target attach.
  const std::function<void()> lose_connection[] = {
      [this] {
        simtarget::apply_description("fail-call wtxToolAttach 1");
        EXPECT_EQ(-1, download("hello.omf"));
      },
      [] {
        simtarget::apply_description("fail-call wtxTargetAttach 1");
        EXPECT_EQ(-1, Vw_Target::vw_initialize("sim"));
      },
  };
  for (const auto &lose : lose_connection) {
    attach_afresh("");
    client_test::capture_output();
    lose();
    // The loss's output is read and dropped so it does not mix with the checks that follow.
    client_test::captured_output();
    uint32_t value = 0;
    // While the connection is lost, a symbol lookup gives -1; the next download reattaches and
    // makes it work again.
    EXPECT_EQ(-1, Vw_Target::vw_get_symbol("strlen", &value));

    uint32_t text = 0;
    client_test::capture_output();
    EXPECT_EQ(0, download("hello.omf", &text));
    EXPECT_EQ("", client_test::captured_output());
    EXPECT_EQ(0x00100000u, text);
    EXPECT_EQ(0, Vw_Target::vw_get_symbol("strlen", &value));
    EXPECT_EQ(0, Vw_Target::vw_unload("hello.omf"));
  }
}

TEST_F(Download_Test, UnloadFindsTheModuleByItsBaseName) {
  ASSERT_EQ(0, download("hello.omf"));
  // The log is cleared so that only the unload's calls are counted.
  simtarget::clear_call_log();
  const std::string path = example_path("hello.omf");
  EXPECT_EQ(0, Vw_Target::vw_unload(path.c_str()));
  const Strings finds = calls_named("wtxObjModuleFindId");
  // The full path given to vw_unload is looked up as "hello.omf" alone.
  EXPECT_EQ(Strings{"wtxObjModuleFindId 0 \"hello.omf\""}, finds);
  EXPECT_EQ(1u, calls_named("wtxObjModuleUnload").size());

  // Not loaded any more: -1 without a word.
  client_test::capture_output();
  EXPECT_EQ(-1, Vw_Target::vw_unload(path.c_str()));
  EXPECT_EQ("", client_test::captured_output());

  ASSERT_EQ(0, download("hello.omf"));
  // The module is loaded again so that there is something to unload; the failure message carries
  // the full path as given, not its base name.
  simtarget::apply_description("fail-call wtxObjModuleUnload 1");
  client_test::capture_output();
  EXPECT_EQ(-1, Vw_Target::vw_unload(path.c_str()));
  EXPECT_EQ("Orvo daemon: call to wtxObjModuleUnload(" + path +
                ") failed.  Error Message: " + wtx_error_text() + "\n",
            client_test::captured_output());
}

TEST_F(Download_Test, RelocationInformationFromTheModuleSegments) {
  ASSERT_EQ(0, download("hello.omf"));
  const int32_t id = wtxObjModuleFindId(Vw_Target::wtx_handle, 0, "hello.omf");
  WTX_MODULE_INFO *info =
      wtxObjModuleInfoGet(Vw_Target::wtx_handle, 0, static_cast<uint32_t>(id));
  ASSERT_NE(nullptr, info);
  uint32_t text_length = 0;
  // The text segment's length is read straight from the module info, to compare with the size
  // vw_get_reloc_info reports.
  for (uint32_t i = 0; i < info->nSegments; ++i)
    if (info->segments[i].type == WTX_SEGMENT_TEXT)
      text_length = info->segments[i].length;
  wtxResultFree(Vw_Target::wtx_handle, info);

  simtarget::clear_call_log();
  // Every output starts at 9 so that each write shows; spare comes back 0.
  uint32_t text = 9, data = 9, bss = 9, spare = 9, size = 9;
  // "x/hello.omf" matches the loaded module by its base name, so the directory part plays no role.
  EXPECT_EQ(0, Vw_Target::vw_get_reloc_info("x/hello.omf", &text, &data, &bss,
                                            &spare, &size));
  EXPECT_EQ(0x00100000u, text);
  EXPECT_EQ(0x00108000u, data);
  EXPECT_EQ(0u, bss);
  EXPECT_EQ(0u, spare);
  EXPECT_NE(0u, text_length);
  EXPECT_EQ(text_length, size);
  // The module info fetched inside vw_get_reloc_info is given back exactly once.
  EXPECT_EQ(1u, calls_named("wtxResultFree").size());

  text = 9;
  EXPECT_EQ(-1, Vw_Target::vw_get_reloc_info("other.omf", &text, &data, &bss,
                                             &spare, &size));
  // For a module that is not loaded, the call fails and leaves text at 9.
  EXPECT_EQ(9u, text);
}

// Each extra kind-1 section is passed over by the download but adds a segment with the number
// shown. The download succeeds, and vw_get_reloc_info then fails with the message the case
// expects.
TEST_F(Download_Test, BadSegmentListsAreReported) {
  struct Case {
    std::string extra_section;
    const char *output;
  };
  const Case cases[] = {
      {"section t2 kind 1 at 0x00173000 segment 2\n nop\n",
       "Orvo daemon: encountered more than one text segment.\n"},
      {"section d2 kind 1 at 0x00173000 segment 4\n word 1\n",
       "Orvo daemon: encountered more than one data segment.\n"},
      {"section b2 kind 1 at 0x00173000 segment 8\n word 1\n",
       "Orvo daemon: encountered more than one bss segment.\n"},
      {"section odd kind 1 at 0x00173000 segment 16\n word 1\n",
       "Orvo daemon: encountered unknown segment type: 16\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.output);
    attach_afresh("");
    const std::string path =
        module("segments.omf", "section text at 0x00170000\n nop\n"
                               "section data at 0x00171000\n word 1\n"
                               "section bss at 0x00172000\n space 4\n" +
                                   c.extra_section);
    client_test::capture_output();
    ASSERT_EQ(0, download_file(path));
    uint32_t text, data, bss, spare, size;
    EXPECT_EQ(-1, Vw_Target::vw_get_reloc_info(path.c_str(), &text, &data, &bss,
                                               &spare, &size));
    EXPECT_EQ(c.output, client_test::captured_output());
  }
}

// One download keeps the real pause before it reopens the connection.
TEST_F(Download_Test, TheRealPauseBeforeReopening) {
  // With the pause at 5000 ms, the download still loads at the usual text address.
  Vw_Target::download_wait_ms = 5000;
  uint32_t text = 0;
  EXPECT_EQ(0, download("hello.omf", &text));
  EXPECT_EQ(0x00100000u, text);
}

} // namespace
