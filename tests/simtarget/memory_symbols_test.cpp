// Target memory, the symbol table and the target's own routines.
#include <cstring>
#include <utility>

#include "sim_fixture.h"

namespace simtarget_test {
namespace {

using Memory_And_Symbols = Sim_Test;

// A labelled address range, its byte count, and whether both writing and reading it must succeed.
struct Access_Case {
  const char *what;
  uint32_t address;
  uint32_t count;
  bool works;
};

void PrintTo(const Access_Case &c, std::ostream *os) { *os << c.what; }

class Memory_Access : public Sim_Test,
                      public ::testing::WithParamInterface<Access_Case> {};

// The same range is written and then read back. Both calls must agree, returning either the full
// count or -1. A refusal must leave WTX_ERR_MEMORY_ACCESS, and a success must return the written
// bytes unchanged.
TEST_P(Memory_Access, ReadsAndWritesOnlyMappedMemory) {
  const Access_Case &c = GetParam();
  std::vector<uint8_t> bytes(c.count, 0x5A), back(c.count);
  int32_t expected = c.works ? static_cast<int32_t>(c.count) : -1;
  EXPECT_EQ(wtxMemWrite(h, 0, bytes.data(), c.address, c.count, 0), expected)
      << c.what;
  EXPECT_EQ(wtxMemRead(h, 0, c.address, back.data(), c.count, 0), expected)
      << c.what;
  if (c.works)
    EXPECT_EQ(back, bytes);
  else
    EXPECT_EQ(wtxErrGet(h), WTX_ERR_MEMORY_ACCESS);
}

// In this fixture the page below 0x1000 is unmapped, the pool starts at 0x00200000, and memory
// ends at 8 MiB (0x800000). So a word at 0x7FFFFC fits, while 4 bytes at 0x7FFFFE overrun by 2. At
// 0xFFFFFFFE the range wraps past 2^32, and it must be refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Memory_Access,
    ::testing::Values(Access_Case{"address 0", 0, 4, false},
                      Access_Case{"last byte of the low page", 0xFFF, 1, false},
                      Access_Case{"straddling the low page", 0xFFE, 4, false},
                      Access_Case{"first pool bytes", 0x00200000, 16, true},
                      Access_Case{"last word", (8u << 20) - 4, 4, true},
                      Access_Case{"past the end", (8u << 20) - 2, 4, false},
                      Access_Case{"wrapping", 0xFFFFFFFE, 4, false}));

TEST_F(Memory_And_Symbols, AFailingRangeRefusesOnlyItsDirection) {
  // The read fault covers 0x300000 to 0x30000F and blocks only reads. The write fault covers
  // 0x300100 to 0x30010F and blocks only writes. A 4-byte write at 0x30010E overlaps just the last
  // two faulted bytes, yet the whole write is refused. A read at 0x2FFFFC ends at 0x2FFFFF, just
  // outside the read fault.
  simtarget::apply_description("memory-fault read 0x300000 16\n"
                               "memory-fault write 0x300100 16\n");
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(wtxMemWrite(h, 0, b, 0x300000, 4, 0), 4);
  EXPECT_EQ(wtxMemRead(h, 0, 0x300000, b, 4, 0), -1);
  EXPECT_EQ(wtxMemRead(h, 0, 0x2FFFFC, b, 4, 0), 4); // just below
  EXPECT_EQ(wtxMemRead(h, 0, 0x300100, b, 4, 0), 4);
  EXPECT_EQ(wtxMemWrite(h, 0, b, 0x30010E, 4, 0), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_MEMORY_ACCESS);
}

TEST_F(Memory_And_Symbols, AllocationsAreDistinctAndExhaustionGivesZero) {
  // Even zero-byte requests get distinct, nonzero pool addresses. A 9 MiB request is larger than
  // all of the 8 MiB memory, so it returns 0 with WTX_ERR_NO_MEMORY.
  uint32_t a = wtxMemAlloc(h, 0, 0), b = wtxMemAlloc(h, 0, 0),
           c = wtxMemAlloc(h, 0, 5);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_GE(a, 0x00200000u);
  EXPECT_EQ(wtxMemAlloc(h, 0, 9u << 20), 0u);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NO_MEMORY);
}

// Value lookup through wtxSymFind. The caller frees a non-null result with wtxResultFree.
WTX_SYMBOL *find_by_value(HWTX h, uint32_t value) {
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_VALUE;
  request.value = value;
  return wtxSymFind(h, &request);
}

TEST_F(Memory_And_Symbols, LookupByValueGivesTheSymbolAtOrNearestBelow) {
  std::string long_name(3000, 'n');
  // Each nop is 4 bytes, so first sits at 0x40000, second and same_place share 0x40004, third sits
  // at 0x40008 and the long name at 0x4000C. 0x40003 falls back to first, the nearest symbol
  // below. At the shared address, second is expected over same_place.
  ASSERT_NE(load(write_file("values.omf", "section text at 0x40000\n"
                                          "first: nop\n"
                                          "second:\n"
                                          "same_place: nop\n"
                                          "third: nop\n" +
                                              long_name + ": nop\n")),
            nullptr);
  struct Case {
    uint32_t value;
    const char *name;
  } cases[] = {{0x40000, "first"},
               {0x40003, "first"},
               {0x40004, "second"},
               {0x40007, "second"},
               {0x40008, "third"}};
  for (const Case &c : cases) {
    WTX_SYMBOL *s = find_by_value(h, c.value);
    ASSERT_NE(s, nullptr) << c.value;
    EXPECT_STREQ(s->name, c.name) << c.value;
    EXPECT_STREQ(s->moduleName, "values.omf");
    wtxResultFree(h, s);
  }
  // 0x7FFFFF lies far past the last symbol and still finds it, with its 3000-character name whole.
  // 0xFFF lies below every symbol and finds none.
  WTX_SYMBOL *s = find_by_value(h, 0x7FFFFF);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->name), long_name);
  EXPECT_EQ(s->value, 0x4000Cu);
  wtxResultFree(h, s);
  EXPECT_EQ(symbol(long_name), 0x4000Cu);
  EXPECT_EQ(find_by_value(h, 0xFFF), nullptr);
}

TEST_F(Memory_And_Symbols, TheTargetsOwnSymbolsHaveNoModuleName) {
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = "errnoGet";
  WTX_SYMBOL *s = wtxSymFind(h, &request);
  ASSERT_NE(s, nullptr);
  // Built-in symbols report an empty module name rather than null.
  EXPECT_STREQ(s->moduleName, "");
  EXPECT_STREQ(s->name, "errnoGet");
  wtxResultFree(h, s);
  // An unknown search kind gives null and WTX_ERR_INVALID_ARGUMENT.
  request.searchKind = 99;
  EXPECT_EQ(wtxSymFind(h, &request), nullptr);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
}

TEST_F(Memory_And_Symbols, TheBootLineIsReachedThroughSysBootLine) {
  simtarget::apply_description("boot-line \"host:/vx h=1.2.3.4 pw=secret\"\n");
  // sysBootLine holds the address of the text, not the text itself, so it is read as a word first.
  // strlen, run on the target, gives the 28 characters.
  uint32_t text_address = read_word(symbol("sysBootLine"));
  uint32_t length = call("strlen", {text_address});
  ASSERT_EQ(length, 28u);
  std::string text(length + 1, '?');
  // length + 1 bytes are read so that the terminating NUL is checked too.
  ASSERT_EQ(wtxMemRead(h, 0, text_address, text.data(), length + 1, 0),
            static_cast<int32_t>(length + 1));
  EXPECT_EQ(text, std::string("host:/vx h=1.2.3.4 pw=secret") + '\0');
}

struct Routine_Case {
  const char *routine;
  std::vector<uint32_t> args;
  uint32_t result;
};

TEST_F(Memory_And_Symbols, TheTargetRoutinesGiveTheirResults) {
  uint32_t vio = text("/vio/12"), other = text("/dev/null"),
           bad_vio = text("/vio/1x");
  // The cases run in order and share target state. The first two opens get descriptors 3 and 4, so
  // closing 4 works once and then fails. Descriptor 1 cannot be closed. Opening a non-vio path or
  // a malformed vio path fails and leaves errno 2. strlen of address 0 fails and leaves errno 14.
  // Setting standard descriptor 1 to 3 shows in the next get.
  const Routine_Case cases[] = {
      {"ioGlobalStdGet", {1}, 1},
      {"ioGlobalStdGet", {3}, 0xFFFFFFFF},
      {"open", {vio, 2, 0}, 3},
      {"open", {vio, 2, 0}, 4},
      {"close", {4}, 0},
      {"close", {4}, 0xFFFFFFFF},
      {"close", {1}, 0xFFFFFFFF},
      {"open", {other, 2, 0}, 0xFFFFFFFF},
      {"errnoGet", {}, 2},
      {"open", {bad_vio, 2, 0}, 0xFFFFFFFF},
      {"strlen", {0}, 0xFFFFFFFF},
      {"errnoGet", {}, 14},
      {"ioGlobalStdSet", {1, 3}, 0},
      {"ioGlobalStdGet", {1}, 3},
      {"taskIdVerify", {0x1234}, 0xFFFFFFFF},
      {"cacheFlush", {1, 0x100000, 16}, 0},
      {"cacheInvalidate", {0, 0x100000, 16}, 0},
      {"cplusXtorSet", {}, 0},
      {"cplusDtors", {vio}, 0},
  };
  for (const Routine_Case &c : cases)
    EXPECT_EQ(call(c.routine, c.args), c.result) << c.routine;
}

TEST_F(Memory_And_Symbols, OpenTakesTheChannelNumberAfterVio) {
  ASSERT_NE(load(write_file("put.omf", "section text\nput: write\n ret\n")),
            nullptr);
  // Each accepted path is opened, and one byte is written through the put routine. The channel is
  // named in hex in the VIO_WRITE event, so 12 is "c" and 99999 is "1869f".
  const uint32_t byte = text("x");
  // Up to five decimal digits; a write on the descriptor names the channel.
  const std::pair<const char *, const char *> accepted[] = {
      {"/vio/0", "0"},
      {"/vio/12", "c"},
      {"/vio/00012", "c"},
      {"/vio/99999", "1869f"},
  };
  for (const auto &[path, channel] : accepted) {
    const uint32_t fd = call("open", {text(path), 2, 0});
    ASSERT_NE(fd, 0xFFFFFFFFu) << path;
    EXPECT_EQ(call("put", {fd, byte, 1}), 1u) << path;
    EXPECT_EQ(next_event().text, std::string("VIO_WRITE ") + channel) << path;
    EXPECT_EQ(call("close", {fd}), 0u) << path;
  }
  // The refused paths include six digits (even 000012), signs, spaces, a hex prefix, a different
  // case, a missing or doubled slash, and a bare prefix. Each refusal leaves errno 2.
  for (const char *path : {"/vio/", "/vio/100000", "/vio/000012", "/vio/+12",
                           "/vio/-12", "/vio/ 12", "/vio/12 ", "/vio/0x1",
                           "/VIO/12", "/vio12", "//vio/12", "/vi"}) {
    EXPECT_EQ(call("open", {text(path), 2, 0}), 0xFFFFFFFFu) << path;
    EXPECT_EQ(call("errnoGet"), 2u) << path;
  }
}

TEST_F(Memory_And_Symbols, TheWorkingDirectoryRoutinesRecordWhatTheyGet) {
  // Each routine returns 0 and records its call in order, with string arguments quoted and numbers
  // plain. ioDefPathSet also sets the default path.
  EXPECT_EQ(call("ioDefPathSet", {text("/home/user/src")}), 0u);
  EXPECT_EQ(call("hostAdd", {text("myhost"), text("10.1.2.3")}), 0u);
  EXPECT_EQ(call("netDevCreate", {text("myhost:"), text("myhost"), 1}), 0u);
  EXPECT_EQ(simtarget::default_path(), "/home/user/src");
  EXPECT_EQ(
      simtarget::routine_calls(),
      (std::vector<std::string>{"ioDefPathSet(\"/home/user/src\")",
                                "hostAdd(\"myhost\",\"10.1.2.3\")",
                                "netDevCreate(\"myhost:\",\"myhost\",1)"}));
}

TEST_F(Memory_And_Symbols, InjectedRoutineFaults) {
  // routine-result makes ioDefPathSet return -1; its call is still recorded, but the path stays
  // empty. routine-fails makes the direct call to hostAdd fail outright with WTX_ERR_CALL_FAILED.
  // missing-routine hides netDevCreate from symbol lookup, and errno sets what errnoGet returns.
  simtarget::apply_description("routine-result ioDefPathSet -1\n"
                               "routine-fails hostAdd\n"
                               "missing-routine netDevCreate\n"
                               "errno 0x3d0001\n");
  EXPECT_EQ(call("ioDefPathSet", {text("/a")}), 0xFFFFFFFFu);
  EXPECT_EQ(simtarget::default_path(), "");
  EXPECT_EQ(simtarget::routine_calls(),
            std::vector<std::string>{"ioDefPathSet(\"/a\")"});
  uint32_t result = 0;
  EXPECT_EQ(wtxDirectCall(h, symbol("hostAdd"), &result, 0, nullptr),
            WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_CALL_FAILED);
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = "netDevCreate";
  EXPECT_EQ(wtxSymFind(h, &request), nullptr);
  EXPECT_EQ(call("errnoGet"), 0x3d0001u);
}

TEST_F(Memory_And_Symbols, ModuleCodeRunsToItsReturnInADirectCall) {
  ASSERT_NE(
      load(write_file("routines.omf",
                      "extern strlen\n"
                      "section text\n"
                      "sum: add r3, r3, r4\n add r3, r3, r12\n ret\n"
                      "length_plus_one: call strlen\n addi r3, r3, 1\n ret\n"
                      "spin: b spin\n"
                      "fault: raise 0x700\n"
                      "wait_input: li r3, 0\n read\n ret\n"
                      "huge_write: li r3, 1\n li r4, 0x200000\n li r5, -1\n"
                      " write\n ret\n"
                      "huge_copy: li r5, -1\n copy r3, r4, r5\n ret\n")),
      nullptr);
  // sum adds r3, r4 and r12. Arguments 1 to 9 and 100 give 1 + 2 + 100 = 103, so the tenth
  // argument lands in r12.
  EXPECT_EQ(call("sum", {1, 2, 3, 4, 5, 6, 7, 8, 9, 100}), 103u);
  EXPECT_EQ(call("length_plus_one", {text("four")}), 5u);
  uint32_t result = 0;
  // Counts beyond memory fail cleanly instead of being trusted.
  EXPECT_EQ(call("huge_write"), 0xFFFFFFFFu);
  EXPECT_EQ(call("errnoGet"), 14u);
  // spin never returns, fault raises an exception, and huge_copy copies an impossible count. Each
  // makes the direct call fail rather than return a result.
  for (const char *name : {"spin", "fault", "huge_copy"}) {
    EXPECT_EQ(wtxDirectCall(h, symbol(name), &result, 0, nullptr), WTX_ERROR)
        << name;
    EXPECT_EQ(wtxErrGet(h), WTX_ERR_CALL_FAILED);
  }
  setup_console();
  // wait_input reads from the console, and a direct call that waits for input fails instead of
  // blocking.
  EXPECT_EQ(wtxDirectCall(h, symbol("wait_input"), &result, 0, nullptr),
            WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_CALL_FAILED);
  uint32_t eleven[11] = {};
  // Eleven arguments are one more than the ten that sum took, so the call is refused with
  // WTX_ERR_INVALID_ARGUMENT.
  EXPECT_EQ(wtxDirectCall(h, symbol("sum"), &result, 11, eleven), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
}

} // namespace
} // namespace simtarget_test
