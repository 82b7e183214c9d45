// The pseudo-processor's instructions, run through direct calls.
#include "sim_fixture.h"

namespace simtarget_test {
namespace {

// A routine takes its first, second and third arguments in r3, r4 and r5 and returns its result in
// r3. For example, plus with 3 and 5 gives 3 + 5 + 0x100 = 0x108. Each comparison routine branches
// to taken, which returns 1, and otherwise falls through to return 0.
const char *const Routines = R"(section text
taken:  li r3, 1
        ret
if_eq:  cmp r3, r4
        beq taken
        li r3, 0
        ret
if_ne:  cmp r3, r4
        bne taken
        li r3, 0
        ret
if_lt:  cmp r3, r4
        blt taken
        li r3, 0
        ret
if_gt:  cmp r3, r4
        bgt taken
        li r3, 0
        ret
if_le:  cmp r3, r4
        ble taken
        li r3, 0
        ret
if_ge:  cmp r3, r4
        bge taken
        li r3, 0
        ret
minus:  sub r3, r3, r4
        ret
plus:   add r3, r3, r4
        addi r3, r3, 0x100
        ret
byte_store:
        stb r4, 1(r3)
        lbz r3, 1(r3)
        ret
word_store:
        stw r4, 0(r3)
        lwz r5, 0(r3)
        lbz r3, 0(r3)
        add r3, r3, r5
        ret
copied: copy r3, r4, r5
        lwz r3, 0(r3)
        ret
indirect:
        la r5, plus
        callr r5
        ret
nested: call indirect
        addi r3, r3, 1
        ret
)";

// A routine from Routines, the arguments passed to it, and the r3 value it must return.
struct Instruction_Case {
  const char *routine;
  std::vector<uint32_t> args;
  uint32_t result;
};

void PrintTo(const Instruction_Case &c, std::ostream *os) { *os << c.routine; }

class Instructions : public Sim_Test,
                     public ::testing::WithParamInterface<Instruction_Case> {};

TEST_P(Instructions, GiveTheirResult) {
  const Instruction_Case &c = GetParam();
  ASSERT_NE(load(write_file("ops.omf", Routines)), nullptr) << wtxErrMsgGet(h);
  std::vector<uint32_t> args = c.args;
  // Any argument equal to the Block marker becomes the address of its own freshly allocated
  // 16-byte block. So copied's two Block arguments get two distinct blocks, a source and a
  // destination.
  for (uint32_t &a : args)
    if (a == 0xA110C)
      a = wtxMemAlloc(h, 0, 16); // a fresh block
  // copied reads its source from the second argument's block, so four known bytes are written
  // there first.
  if (std::string(c.routine) == "copied") {
    uint8_t source[4] = {0xCA, 0xFE, 0xBA, 0xBE};
    ASSERT_EQ(wtxMemWrite(h, 0, source, args[1], 4, 0), 4);
  }
  EXPECT_EQ(call(c.routine, args), c.result);
}

constexpr uint32_t Block = 0xA110C;
constexpr uint32_t Minus_One = 0xFFFFFFFF;

// Worked values: minus computes 3 - 5, which wraps to 0xFFFFFFFE. byte_store keeps the low byte
// 0x34. word_store stores 0x11223344 big-endian, so its first byte is 0x11, and 0x11 + 0x11223344
// = 0x11223355. indirect runs plus with 1 and 2 for 0x103, and nested adds 1 for 0x104. Minus_One
// makes if_lt and if_ge show that the comparisons are signed.
INSTANTIATE_TEST_SUITE_P(
    Table, Instructions,
    ::testing::Values(Instruction_Case{"if_eq", {5, 5}, 1},
                      Instruction_Case{"if_eq", {5, 6}, 0},
                      Instruction_Case{"if_ne", {5, 6}, 1},
                      Instruction_Case{"if_ne", {6, 6}, 0},
                      Instruction_Case{"if_lt", {Minus_One, 1}, 1}, // signed
                      Instruction_Case{"if_lt", {1, 1}, 0},
                      Instruction_Case{"if_gt", {1, Minus_One}, 1},
                      Instruction_Case{"if_gt", {1, 1}, 0},
                      Instruction_Case{"if_le", {1, 1}, 1},
                      Instruction_Case{"if_le", {2, 1}, 0},
                      Instruction_Case{"if_ge", {1, 1}, 1},
                      Instruction_Case{"if_ge", {Minus_One, 0}, 0},
                      Instruction_Case{"minus", {3, 5}, 0xFFFFFFFE},
                      Instruction_Case{"plus", {3, 5}, 0x108},
                      Instruction_Case{"byte_store", {Block, 0x1234}, 0x34},
                      Instruction_Case{
                          "word_store", {Block, 0x11223344}, 0x11223355},
                      Instruction_Case{"copied", {Block, Block, 4}, 0xCAFEBABE},
                      Instruction_Case{"indirect", {1, 2}, 0x103},
                      Instruction_Case{"nested", {1, 2}, 0x104}));

using Processor = Sim_Test;

// Both entries fail on their first instruction: a raw word with no known opcode and an unknown sys
// service. So each exception event names the task and the entry symbol's own address.
TEST_F(Processor, AnUnknownOpcodeOrServiceIsAProgramException) {
  ASSERT_NE(load(write_file("bad.omf", "section text\n"
                                       "entry: word 0x7E000000\n"
                                       "service: sys 99\n")),
            nullptr);
  for (const char *entry : {"entry", "service"}) {
    uint32_t task = create(entry);
    ASSERT_EQ(resume(task), WTX_OK);
    EXPECT_EQ(next_event().text,
              "EXCEPTION 3 " + hex(task) + " 700 " + hex(symbol(entry)));
  }
}

} // namespace
} // namespace simtarget_test
