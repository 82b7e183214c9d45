// Object modules: loading, information, unloading and malformed files.
#include <cstring>
#include <filesystem>

#include "sim_fixture.h"

namespace simtarget_test {
namespace {

using Modules = Sim_Test;

// Walks the loader's linked list of unresolved symbols, keeping the list's order.
std::vector<std::string> undefined_names(const WTX_LD_M_RESULT *r) {
  std::vector<std::string> names;
  for (const WTX_UNDEF_SYM *u = r->undefSyms; u; u = u->next)
    names.push_back(u->name);
  return names;
}

// hello.omf places text at 0x00100000 and data at 0x00108000. The id found by name must equal the
// one the load returned, and each segment length must equal its section's length.
TEST_F(Modules, AnExampleLoadsAtItsFixedAddressesWithItsSegments) {
  WTX_LD_M_RESULT *r = load(example("hello.omf"));
  ASSERT_NE(r, nullptr) << wtxErrMsgGet(h);
  EXPECT_STREQ(r->moduleName, "hello.omf");
  EXPECT_EQ(r->loadFlag, 2u);
  ASSERT_EQ(r->nSections, 2u);
  EXPECT_EQ(r->sections[0].kind, WTX_SECTION_TEXT);
  EXPECT_EQ(r->sections[0].address, 0x00100000u);
  EXPECT_EQ(r->sections[1].kind, WTX_SECTION_DATA);
  EXPECT_EQ(r->sections[1].address, 0x00108000u);
  EXPECT_EQ(symbol("__start"), 0x00100000u);

  int32_t id = wtxObjModuleFindId(h, 0, "hello.omf");
  EXPECT_EQ(id, static_cast<int32_t>(r->moduleId));
  WTX_MODULE_INFO *info = wtxObjModuleInfoGet(h, 0, static_cast<uint32_t>(id));
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->nSegments, 2u);
  EXPECT_EQ(info->segments[0].type, WTX_SEGMENT_TEXT);
  EXPECT_EQ(info->segments[0].address, 0x00100000u);
  EXPECT_EQ(info->segments[0].length, r->sections[0].length);
  EXPECT_EQ(info->segments[1].type, WTX_SEGMENT_DATA);
  wtxResultFree(h, info);
  wtxResultFree(h, r);

  // The instruction words stand in memory, big-endian.
  EXPECT_EQ(read_word(0x00100000) >> 24, 0x05u); // addi r1, r1, -44
}

// The module name is the text after the last '/', taken literally. Doubled slashes, "." and ".."
// are not normalised, and a backslash stays part of the name.
TEST_F(Modules, AModuleIsNamedByWhatFollowsTheLastSlashOfItsPath) {
  std::filesystem::create_directories(temp_dir + "/sub");
  struct Case {
    std::string file; // written in the test's folder
    std::string path; // as loaded
    const char *name;
  } const cases[] = {
      {"double.omf", temp_dir + "//double.omf", "double.omf"},
      {"dot.omf", temp_dir + "/./dot.omf", "dot.omf"},
      {"up.omf", temp_dir + "/sub/../up.omf", "up.omf"},
      {"back\\slash.omf", temp_dir + "/back\\slash.omf", "back\\slash.omf"},
  };
  for (const Case &c : cases) {
    write_file(c.file, "section text\n nop\n");
    WTX_LD_M_RESULT *r = load(c.path);
    ASSERT_NE(r, nullptr) << c.path << ": " << wtxErrMsgGet(h);
    EXPECT_STREQ(r->moduleName, c.name);
    EXPECT_EQ(wtxObjModuleFindId(h, 0, c.name),
              static_cast<int32_t>(r->moduleId));
    wtxResultFree(h, r);
  }
}

TEST_F(Modules, UnloadFreesTheModuleAndItsSymbols) {
  ASSERT_NE(load(example("hello.omf")), nullptr);
  int32_t id = wtxObjModuleFindId(h, 0, "hello.omf");
  // After unload the name, the symbols and the info are all gone. A second unload fails with
  // WTX_ERR_OBJ_UNKNOWN.
  ASSERT_EQ(wtxObjModuleUnload(h, 0, 0, static_cast<uint32_t>(id)), WTX_OK);
  EXPECT_EQ(wtxObjModuleFindId(h, 0, "hello.omf"), -1);
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = "greeting";
  EXPECT_EQ(wtxSymFind(h, &request), nullptr);
  EXPECT_EQ(wtxObjModuleUnload(h, 0, 0, static_cast<uint32_t>(id)), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_OBJ_UNKNOWN);
  EXPECT_EQ(wtxObjModuleInfoGet(h, 0, static_cast<uint32_t>(id)), nullptr);
  // The fixed range is free again.
  EXPECT_NE(load(example("hello.omf")), nullptr);
}

TEST_F(Modules, UnresolvedNamesAreListedInOrderAndTheModuleStaysLoaded) {
  // The unresolved names are listed in declaration order, across both extern lines. strlen
  // resolves to the target's own routine, so it is not listed, and the module still loads with an
  // id above 0.
  WTX_LD_M_RESULT *r =
      load(write_file("needs.omf", "extern zeta, strlen\n"
                                   "extern alpha\n"
                                   "section text\n"
                                   "go: call zeta\n call strlen\n"
                                   " word alpha+4\n"));
  ASSERT_NE(r, nullptr) << wtxErrMsgGet(h);
  EXPECT_EQ(undefined_names(r), (std::vector<std::string>{"zeta", "alpha"}));
  // The reads imply that each call takes two words, with the target address in the second. So
  // go+12 holds strlen's address. The word at go+16 gives alpha+4 as 4 because alpha is
  // unresolved.
  EXPECT_EQ(read_word(symbol("go") + 12), symbol("strlen"));
  EXPECT_EQ(read_word(symbol("go") + 16), 4u);
  EXPECT_GT(wtxObjModuleFindId(h, 0, "needs.omf"), 0);
}

TEST_F(Modules, ExternsResolveAgainstEarlierModules) {
  // shared is defined by the module loaded first, so the later module's extern takes its address.
  ASSERT_NE(load(write_file("lib.omf", "section data\nshared: word 7\n")),
            nullptr);
  ASSERT_NE(load(write_file("user.omf",
                            "extern shared\nsection data\nref: word shared\n")),
            nullptr);
  EXPECT_EQ(read_word(symbol("ref")), symbol("shared"));
}

TEST_F(Modules, LoadingTheSameNameReplacesTheModule) {
  std::string path =
      write_file("twice.omf", "section text at 0x20000\nold_label: nop\n");
  // The second load under the same name gets a new id and drops old_label. It can use 0x20000
  // again, so the old module's range no longer blocks it.
  ASSERT_NE(load(path), nullptr);
  int32_t first = wtxObjModuleFindId(h, 0, "twice.omf");
  write_file("twice.omf", "section text at 0x20000\nnew_label: nop\n");
  ASSERT_NE(load(path), nullptr) << wtxErrMsgGet(h);
  EXPECT_NE(wtxObjModuleFindId(h, 0, "twice.omf"), first);
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = "old_label";
  EXPECT_EQ(wtxSymFind(h, &request), nullptr);
  EXPECT_EQ(symbol("new_label"), 0x20000u);
}

TEST_F(Modules, AFixedRangeThatOverlapsAnotherModuleFailsTheLoad) {
  // b's start at 0x30020 falls inside a's 64 bytes, 0x30000 to 0x3003F. The error names the holder
  // a.omf, and b is not registered.
  ASSERT_NE(load(write_file("a.omf", "section data at 0x30000\n space 64\n")),
            nullptr);
  EXPECT_EQ(load(write_file("b.omf", "section data at 0x30020\n space 4\n")),
            nullptr);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_OBJ_LOAD_FAILED);
  EXPECT_NE(std::strstr(wtxErrMsgGet(h), "a.omf"), nullptr) << wtxErrMsgGet(h);
  EXPECT_EQ(wtxObjModuleFindId(h, 0, "b.omf"), -1);
}

TEST_F(Modules, SectionKindsAndSegmentTypesAreTakenAsWritten) {
  // The sections give kinds 1, 2, 2, 5 and 4, with text defaulting to 2 and bss to 4. The five
  // sections yield only four segments, of types 2, 2, 16 and 8. The bss segment's length is the 32
  // bytes reserved by space.
  WTX_LD_M_RESULT *r =
      load(write_file("odd.omf", "section skipped kind 1\n space 4\n"
                                 "section text\n nop\n"
                                 "section text2 kind 2\n nop\n"
                                 "section strange kind 5 segment 16\n"
                                 " byte 1\n"
                                 "section bss\n space 32\n"));
  ASSERT_NE(r, nullptr) << wtxErrMsgGet(h);
  std::vector<uint32_t> kinds;
  for (uint32_t i = 0; i < r->nSections; ++i)
    kinds.push_back(r->sections[i].kind);
  EXPECT_EQ(kinds, (std::vector<uint32_t>{1, 2, 2, 5, 4}));
  WTX_MODULE_INFO *info = wtxObjModuleInfoGet(h, 0, r->moduleId);
  ASSERT_NE(info, nullptr);
  std::vector<uint32_t> types;
  for (uint32_t i = 0; i < info->nSegments; ++i)
    types.push_back(info->segments[i].type);
  EXPECT_EQ(types, (std::vector<uint32_t>{2, 2, 16, 8}));
  EXPECT_EQ(info->segments[3].length, 32u);
}

TEST_F(Modules, NumbersAreReadInEveryForm) {
  // Leading zeros stay decimal, and hex takes either case in prefix and digits, with any number of
  // zeros. A quoted character gives its code. Negation wraps modulo 2^32, so -4294967295 is 1 and
  // -'A' is -65, or 0xFFFFFFBF.
  struct Case {
    const char *text;
    uint32_t value;
  } const cases[] = {
      {"0", 0},
      {"007", 7}, // decimal, not octal
      {"4294967295", 0xFFFFFFFF},
      {"0x0", 0},
      {"0xFFFFFFFF", 0xFFFFFFFF},
      {"0Xffffffff", 0xFFFFFFFF},
      {"0xAbC", 0xABC},
      {"0x000000000001", 1},
      {"'A'", 65},
      {"' '", 32},
      {"+5", 5},
      {"-1", 0xFFFFFFFF},
      {"-0x10", 0xFFFFFFF0},
      {"-4294967295", 1},
      {"-'A'", 0xFFFFFFBF},
      {"+0", 0},
  };
  std::string text = "section data\nvalues:\n";
  for (const Case &c : cases)
    text += std::string(" word ") + c.text + "\n";
  // \x escapes take two hexadecimal digits of either case.
  text += " ascii \"\\x4a\\x4B\\x00\\xfF\"\n";
  ASSERT_NE(load(write_file("numbers.omf", text)), nullptr) << wtxErrMsgGet(h);
  uint32_t address = symbol("values");
  for (const Case &c : cases) {
    EXPECT_EQ(read_word(address), c.value) << c.text;
    address += 4;
  }
  // The four escaped bytes 4A 4B 00 FF fill one word read big-endian.
  EXPECT_EQ(read_word(address), 0x4A4B00FFu);
}

TEST_F(Modules, IncludesAreFoundBesideTheIncludingFile) {
  // The include is found relative to the including file's folder, not the process's working
  // folder. included is one 4-byte nop ahead of after.
  std::filesystem::create_directories(temp_dir + "/sub");
  write_file("sub/part.omfi", "included: nop\n");
  std::string path = write_file(
      "sub/main.omf", "section text\n include \"part.omfi\"\nafter: nop\n");
  ASSERT_NE(load(path), nullptr) << wtxErrMsgGet(h);
  EXPECT_EQ(symbol("after"), symbol("included") + 4);
}

TEST_F(Modules, ALinkedModuleFindsIncludesBesideTheFileItLeadsTo) {
  std::filesystem::create_directories(temp_dir + "/real");
  std::filesystem::create_directories(temp_dir + "/links");
  write_file("real/part.omfi", "included: nop\n");
  std::string real = write_file(
      "real/main.omf", "section text\n include \"part.omfi\"\nafter: nop\n");
  // Loading through the link must still find part.omfi beside the real file.
  std::filesystem::create_symlink(real, temp_dir + "/links/main.omf");
  ASSERT_NE(load(temp_dir + "/links/main.omf"), nullptr) << wtxErrMsgGet(h);
  EXPECT_EQ(symbol("after"), symbol("included") + 4);

  // An include beside the link itself comes first.
  write_file("links/part.omfi", "nop\nincluded_here: nop\n");
  ASSERT_NE(load(temp_dir + "/links/main.omf"), nullptr) << wtxErrMsgGet(h);
  EXPECT_EQ(symbol("after"), symbol("included_here") + 4);
}

TEST_F(Modules, InjectedLoadFailuresComeFirst) {
  // The next two loads fail with WTX_ERR_OBJ_LOAD_FAILED although the file itself is valid, and
  // the third succeeds.
  simtarget::apply_description("fail-loads 2\n");
  EXPECT_EQ(load(example("hello.omf")), nullptr);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_OBJ_LOAD_FAILED);
  EXPECT_EQ(load(example("hello.omf")), nullptr);
  EXPECT_NE(load(example("hello.omf")), nullptr);
}

// A malformed module text, a fragment its error must contain, and the line it must name.
struct Bad_Module {
  const char *text;
  const char *message; // what the error text holds besides file and line
  int line;
};

void PrintTo(const Bad_Module &c, std::ostream *os) { *os << c.message; }

class Malformed_Modules : public Sim_Test,
                          public ::testing::WithParamInterface<Bad_Module> {};

// The error must read "path:line:" for the written file and contain the fragment, and no module
// may be left registered.
TEST_P(Malformed_Modules, FailTheLoadNamingFileAndLine) {
  const Bad_Module &c = GetParam();
  std::string path = write_file("bad.omf", c.text);
  EXPECT_EQ(load(path), nullptr);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_OBJ_LOAD_FAILED);
  std::string text = wtxErrMsgGet(h);
  EXPECT_NE(text.find(path + ":" + std::to_string(c.line) + ":"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
  EXPECT_EQ(wtxObjModuleFindId(h, 0, "bad.omf"), -1);
}

// The refused texts include values past 32 bits or with mixed signs and prefixes, \x escapes
// without two hex digits, register names with signs or hex, and a sys number above 511. Others
// give a section with an unknown name and no kind, a section start at 0x10002, and a start at
// 0x1000 outside loadable memory.
INSTANTIATE_TEST_SUITE_P(
    Texts, Malformed_Modules,
    ::testing::Values(
        Bad_Module{"nop\n", "no section", 1},
        Bad_Module{"section text\n\n frob r1\n", "unknown instruction", 3},
        Bad_Module{"section text\n li r32, 1\n", "bad register", 2},
        Bad_Module{"section text\n li r3\n", "li takes 2", 2},
        Bad_Module{"section text\n b nowhere\n", "undefined name nowhere", 2},
        Bad_Module{"section text\na: nop\na: nop\n", "already defined", 3},
        Bad_Module{"section odd\n", "needs a kind", 1},
        Bad_Module{"section data\n string \"open\n", "unterminated", 2},
        Bad_Module{"section data\n byte 0x1g\n", "bad byte", 2},
        Bad_Module{"section data\n word 4294967296\n", "bad value 4294967296",
                   2},
        Bad_Module{"section data\n word 0x100000000\n", "bad value 0x100000000",
                   2},
        Bad_Module{"section data\n word -4294967296\n", "bad value -4294967296",
                   2},
        Bad_Module{"section data\n word 0x\n", "bad value 0x", 2},
        Bad_Module{"section data\n word -\n", "bad value -", 2},
        Bad_Module{"section data\n word --1\n", "bad value --1", 2},
        Bad_Module{"section data\n word +-1\n", "bad value +-1", 2},
        Bad_Module{"section data\n word 0x-1\n", "bad value 0x-1", 2},
        Bad_Module{"section data\n word 0x+1\n", "bad value 0x+1", 2},
        Bad_Module{"section data\n word 1a\n", "bad value 1a", 2},
        Bad_Module{"section data\n word 0xfg\n", "bad value 0xfg", 2},
        Bad_Module{"section data\n word ''\n", "bad value ''", 2},
        Bad_Module{"section data\n string \"\\x 1\"\n", "bad \\x escape", 2},
        Bad_Module{"section data\n string \"\\x1 \"\n", "bad \\x escape", 2},
        Bad_Module{"section data\n string \"\\x+1\"\n", "bad \\x escape", 2},
        Bad_Module{"section data\n string \"\\x-1\"\n", "bad \\x escape", 2},
        Bad_Module{"section text\n li r+1, 0\n", "bad register r+1", 2},
        Bad_Module{"section text\n li r0x20, 0\n", "bad register r0x20", 2},
        Bad_Module{"section text\n sys 0x200\n", "bad number 0x200 (0 to 511)",
                   2},
        Bad_Module{"section text\n include \"absent.omfi\"\n", "cannot open",
                   2},
        Bad_Module{"section text\n native 1\n", "unknown instruction", 2},
        Bad_Module{"section text at 0x10002\n", "at 0x10002", 1},
        Bad_Module{"section text at 0x1000\n nop\n", "not in loadable", 1}));

TEST_F(Modules, AMissingFileIsNamedInTheError) {
  // A path that does not exist reports "absent.omf: cannot open" in the handle's message.
  EXPECT_EQ(load(temp_dir + "/absent.omf"), nullptr);
  EXPECT_NE(std::string(wtxErrMsgGet(h)).find("absent.omf: cannot open"),
            std::string::npos)
      << wtxErrMsgGet(h);
}

} // namespace
} // namespace simtarget_test
