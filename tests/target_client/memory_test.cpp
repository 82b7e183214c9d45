// Target memory and symbol lookups.
#include <gtest/gtest.h>

#include <cstring>

#include "client_fixture.h"

namespace {

using client_test::calls_named;
using client_test::Client_Test;
using client_test::Scoped_Work_Directory;
using client_test::write_file;

// The next value a test expects when no later symbol turns up within the probes.
constexpr uint32_t No_Next = 0xFFFFFFFFu;

// Gives text repeated times times; zero or a negative count gives an empty string.
std::string repeat(const std::string &text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i)
    result += text;
  return result;
}

class Memory_Test : public Client_Test {
protected:
  // A module whose labels sit at known addresses from 0x00170000.
  void load_symbols_module() {
    // 1500 characters, longer than the 1023 that a name found by value is cut to.
    const std::string long_label(1500, 'L');
    // Each nop takes 4 bytes: two_words at 0x170000 holds two, so after_two sits at 0x170008;
    // ten_words at 0x17000C holds ten, 40 bytes, so after_ten sits at 0x170034, and the long label
    // follows its single nop at 0x170038.
    const std::string module = "section text at 0x00170000\n"
                               "two_words:\n nop\n nop\n" // 0x170000
                               "after_two:\n nop\n"       // 0x170008
                               "ten_words:\n" +           // 0x17000C
                               repeat(" nop\n", 10) +
                               "after_ten:\n nop\n" +    // 0x170034
                               long_label + ":\n nop\n"; // 0x170038
    const std::string path =
        write_file(directory.path(), "symbols.omf", module);
    // Output is captured so the download's printing stays out of the test's output, and the call
    // log is cleared so each test counts only its own calls.
    client_test::capture_output();
    ASSERT_EQ(0, download_file(path));
    client_test::captured_output();
    simtarget::clear_call_log();
  }
  Scoped_Work_Directory directory;
};

TEST_F(Memory_Test, ReadAndWriteMoveRawBytes) {
  ASSERT_EQ(0, download("hello.omf"));
  uint32_t length = 22;
  char text[23] = {};
  // Reading 22 bytes brings no terminator; the extra zeroed byte of text supplies one for the
  // string comparison.
  EXPECT_EQ(0, Vw_Target::vw_read_target_memory(0x00108000, &length, text));
  EXPECT_STREQ("Hello from the target\n", text);
  EXPECT_EQ(22u, length);

  const uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(0, Vw_Target::vw_write_target_memory(0x00108000, 4, bytes));
  uint8_t back[4] = {};
  length = 4;
  EXPECT_EQ(0, Vw_Target::vw_read_target_memory(0x00108000, &length, back));
  EXPECT_EQ(0, std::memcmp(bytes, back, 4));
}

TEST_F(Memory_Test, FailedTransfersGiveMinusOneAndKeepTheCount) {
  // 0x00300000 is made to fault for both reads and writes; address 0 is expected to fail as well,
  // and in both cases a failed read must leave the count at 8.
  simtarget::apply_description("memory-fault both 0x00300000 16");
  const uint32_t addresses[] = {0x0, 0x00300000};
  uint8_t buffer[8] = {};
  for (uint32_t address : addresses) {
    SCOPED_TRACE(address);
    uint32_t length = 8;
    EXPECT_EQ(-1, Vw_Target::vw_read_target_memory(address, &length, buffer));
    EXPECT_EQ(8u, length);
    EXPECT_EQ(-1, Vw_Target::vw_write_target_memory(address, 8, buffer));
  }
}

TEST_F(Memory_Test, SymbolByNameGivesItsValueOrLeavesTheOutput) {
  load_symbols_module();
  // A sentinel value shows whether the failed lookup below writes the output.
  uint32_t value = 0x5A5A5A5A;
  EXPECT_EQ(0, Vw_Target::vw_get_symbol("after_two", &value));
  EXPECT_EQ(0x00170008u, value);
  EXPECT_EQ(
      (std::vector<std::string>{"wtxSymFind {10 0 \"after_two\" 0 0 0 0 0 0}",
                                "wtxResultFree"}),
      simtarget::call_log());
  value = 0x5A5A5A5A;
  EXPECT_EQ(-1, Vw_Target::vw_get_symbol("not_a_symbol", &value));
  EXPECT_EQ(0x5A5A5A5Au, value);
}

TEST_F(Memory_Test, SymbolByValueFindsTheNextSymbolWithinNineProbes) {
  load_symbols_module();
  struct Case {
    uint32_t address;
    const char *name;
    uint32_t value;
    uint32_t next;
    std::size_t lookups;
  };
  // The lookup count is the first lookup plus its probes: from 0x170000 the probes at +4 and +8
  // make 3; from 0x17000C nine probes, +4 to +36, all answer ten_words and none reaches after_ten
  // at +40, so 10 lookups and No_Next; from 0x17002C after_ten lies at +8, so 3.
  const Case cases[] = {
      // +4 is still two_words, +8 is after_two: two probes.
      {0x00170000, "two_words", 0x00170000, 0x00170008, 3},
      // Inside ten_words: +4 .. +36 all answer ten_words.
      {0x0017000C, "ten_words", 0x0017000C, No_Next, 10},
      // From the middle of ten_words, the probe at +8 reaches after_ten.
      {0x0017002C, "ten_words", 0x0017000C, 0x00170034, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    simtarget::clear_call_log();
    std::string name;
    uint32_t value = 0, next = 0;
    EXPECT_EQ(0,
              Vw_Target::vw_get_symbol_value(c.address, &name, &value, &next));
    EXPECT_EQ(c.name, name);
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(c.next, next);
    // Each probe is its own wtxSymFind, and each record it returns must be freed once.
    EXPECT_EQ(c.lookups, calls_named("wtxSymFind").size());
    // Every record is given back.
    EXPECT_EQ(c.lookups, calls_named("wtxResultFree").size());
  }
}

TEST_F(Memory_Test,
       SymbolByValueCutsLongNamesAndLeavesOutputsWhenNothingIsBelow) {
  load_symbols_module();
  std::string name;
  uint32_t value = 0, next = 0;
  EXPECT_EQ(0,
            Vw_Target::vw_get_symbol_value(0x00170038, &name, &value, &next));
  // The 1500-character label comes back cut to 1023 characters.
  EXPECT_EQ(std::string(1023, 'L'), name);
  EXPECT_EQ(0x00170038u, value);

  name = "kept";
  value = next = 7;
  // At 0x10 the lookup fails, and all three outputs must keep what they held.
  EXPECT_EQ(-1, Vw_Target::vw_get_symbol_value(0x10, &name, &value, &next));
  EXPECT_EQ("kept", name);
  EXPECT_EQ(7u, value);
  EXPECT_EQ(7u, next);
}

TEST_F(Memory_Test, OpcodeReadsTwoBytesAndAlwaysSucceeds) {
  // After this description the two bytes at 0x2100 are expected to read 'A' and 'B'.
  simtarget::apply_description("boot-line \"AB\"");
  uint32_t address = 0x2100;
  uint8_t buffer[2] = {};
  EXPECT_EQ(0, Vw_Target::vw_get_opcode(&address, buffer));
  EXPECT_EQ('A', buffer[0]);
  EXPECT_EQ('B', buffer[1]);
  // Address 0 still gives 0, and each call is one wtxMemRead, two in all.
  address = 0;
  EXPECT_EQ(0, Vw_Target::vw_get_opcode(&address, buffer));
  EXPECT_EQ(2u, calls_named("wtxMemRead").size());
}

} // namespace
