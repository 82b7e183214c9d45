// Register access: the register block and floating form as the target
// server's register sets give them, single-register writes, and the task
// that a register operation names.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/target_conversions.h"
#include "program_fixture.h"
#include "simtarget/sim_control.h"
#include "target_client/vw_client_internal.h"

namespace {

using client_test::calls_named;

using General_Set = std::array<uint8_t, 156>;
using Floating_Set = std::array<uint8_t, 264>;

// Register tests on the started two-line task, reading and writing the target server's register
// sets directly to check what the client does.
class RegisterTest : public client_test::Started_Program_Test {
protected:
  // Makes every general word and floating byte distinct: general word w
  // holds w + 0x100, floating byte b holds b. The task can no longer run.
  void fill_distinct() {
    // General word w gets 0x100 + w in target byte order: 39 words, 156 bytes, written as kind 0;
    // the floating set is kind 1.
    General_Set general{};
    for (int w = 0; w < 39; ++w)
      Target_Conversions::Store_Word(general.data() + 4 * w, 0x100 + w);
    write_set(0, general.data(), 156);
    Floating_Set floating{};
    for (int b = 0; b < 264; ++b)
      floating[b] = static_cast<uint8_t>(b);
    write_set(1, floating.data(), 264);
    // Clearing the log keeps these set writes out of the tests' call counts.
    simtarget::clear_call_log();
  }

  General_Set read_general() const {
    General_Set set{};
    read_set(0, set.data(), 156);
    return set;
  }
  Floating_Set read_floating() const {
    Floating_Set set{};
    read_set(1, set.data(), 264);
    return set;
  }

  // A failed ASSERT_EQ in this helper returns only from the helper, and the test goes on running.
  void read_set(uint32_t kind, uint8_t *buffer, uint32_t size) const {
    const WTX_CONTEXT context{3, static_cast<uint32_t>(task_), 0};
    ASSERT_EQ(
        wtxRegsGet(Vw_Target::wtx_handle, &context, kind, 0, size, buffer),
        WTX_OK);
  }
  void write_set(uint32_t kind, const uint8_t *buffer, uint32_t size) const {
    const WTX_CONTEXT context{3, static_cast<uint32_t>(task_), 0};
    ASSERT_EQ(
        wtxRegsSet(Vw_Target::wtx_handle, &context, kind, 0, size, buffer),
        WTX_OK);
  }

  // Turns a number into the target byte order that vw_write_target_register takes.
  static uint32_t raw(uint32_t number) {
    return Target_Conversions::To_Target_Address(number);
  }
};

// Block word and the general-set word it comes from.
struct Slot {
  int32_t number;
  int set_word;
};
// The special registers come from set words 32 to 38: MSR 32, LR 33, CTR 34, IAR 35, CR 36, XER
// 37, MQ 38.
const Slot Slots[] = {
    {R_D0, 0},  {R_D7, 7},  {R_D31, 31}, {R_IAR, 35}, {R_MSR, 32},
    {R_CR, 36}, {R_LR, 33}, {R_CTR, 34}, {R_XER, 37}, {R_MQ, 38},
};

TEST_F(RegisterTest, BlockReadTakesEachWordFromItsSetSlot) {
  fill_distinct();
  const General_Set general = read_general();
  const Floating_Set floating = read_floating();
  simtarget::clear_call_log();
  std::array<uint32_t, 41> block;
  // A fill pattern shows any block word the read fails to write.
  block.fill(0xEEEEEEEE);
  EXPECT_EQ(Vw_Target::vw_read_target_registers(task_, block.data()), 0);
  for (const Slot &slot : Slots) {
    uint32_t expected;
    // The set bytes are copied unconverted, so each block word must hold the target-order word
    // exactly as read.
    std::memcpy(&expected, general.data() + 4 * slot.set_word, 4);
    EXPECT_EQ(block[slot.number], expected) << "register " << slot.number;
  }
  EXPECT_EQ(block[R_TID], 0u);
  uint32_t status;
  // The status word comes from bytes 256 to 259 of the floating set.
  std::memcpy(&status, floating.data() + 256, 4);
  EXPECT_EQ(block[R_FPSCR], status);
  // One read of the general set and one of the floating set.
  EXPECT_EQ(calls_named("wtxRegsGet").size(), 2u);

  // Single registers: the same words, raw; no traffic outside 0 to 40.
  EXPECT_EQ(Vw_Target::vw_read_register(task_, R_IAR), block[R_IAR]);
  EXPECT_EQ(Vw_Target::vw_read_register(task_, R_FPSCR), block[R_FPSCR]);
  simtarget::clear_call_log();
  // Numbers outside 0 to 40 give 0 without any call to the target server.
  for (int32_t number : {41, 100, -1})
    EXPECT_EQ(Vw_Target::vw_read_register(task_, number), 0u) << number;
  EXPECT_TRUE(simtarget::call_log().empty());
}

TEST_F(RegisterTest, FailedGeneralReadIsReportedAndGivesZeros) {
  fill_distinct();
  // This makes the block's general read fail, while the floating read that follows still succeeds,
  // as the status word check below shows.
  simtarget::apply_description("fail-call wtxRegsGet 1");
  std::array<uint32_t, 41> block;
  block.fill(0xEEEEEEEE);
  client_test::capture_output();
  // The failure is only printed; the call still returns 0.
  EXPECT_EQ(Vw_Target::vw_read_target_registers(task_, block.data()), 0);
  const std::string printed = client_test::captured_output();
  EXPECT_EQ(printed,
            std::string("Orvo daemon: Error reading regs (wtxRegsGet).  Error "
                        "Message: ") +
                wtxErrMsgGet(Vw_Target::wtx_handle) + "\n");
  // Words 0 to 39, the task word among them, are zero.
  for (int w = 0; w < 40; ++w)
    EXPECT_EQ(block[w], 0u) << "word " << w;
  uint32_t status;
  std::memcpy(&status, read_floating().data() + 256, 4);
  EXPECT_EQ(block[R_FPSCR], status);
}

TEST_F(RegisterTest, WritingARegisterChangesOnlyItsSetWord) {
  fill_distinct();
  for (const Slot &slot : Slots) {
    SCOPED_TRACE(slot.number);
    const General_Set before = read_general();
    // The value is passed in target order, so the expected set stores the same number with
    // Store_Word.
    EXPECT_EQ(Vw_Target::vw_write_target_register(
                  slot.number, raw(0xCAFE0000u + slot.set_word), task_),
              0);
    General_Set expected = before;
    Target_Conversions::Store_Word(expected.data() + 4 * slot.set_word,
                                   0xCAFE0000u + slot.set_word);
    EXPECT_EQ(read_general(), expected);
  }
  // Registers without a general slot: nothing read or written.
  simtarget::clear_call_log();
  // The task word and the status word have no general set word, and -1 and 41 lie outside the
  // block; each write still returns 0.
  for (int32_t number : {int32_t{R_TID}, int32_t{R_FPSCR}, -1, 41})
    EXPECT_EQ(Vw_Target::vw_write_target_register(number, 1, task_), 0);
  EXPECT_TRUE(simtarget::call_log().empty());
  // A failed read writes nothing.
  simtarget::apply_description("fail-call wtxRegsGet 1");
  simtarget::clear_call_log();
  EXPECT_EQ(Vw_Target::vw_write_target_register(R_D3, 1, task_), 0);
  EXPECT_TRUE(calls_named("wtxRegsSet").empty());
}

TEST_F(RegisterTest, MipsCpuTypesAlsoWriteTheSignWordBelow) {
  fill_distinct();
  // The value goes into the set as passed, and its sign as a signed 32-bit
  // number decides the word below: 0x000000FF is positive although its
  // bytes, read in target order, would make a negative number.
  struct Case {
    int32_t cpu;
    int32_t number;
    uint32_t value;
    int sign_word; // -1: none besides the register's own
    uint32_t sign;
  };
  // For cpu types 41 and 44, a write to r1 to r31 also sets the word just below to all ones for a
  // negative value and to zero otherwise: r7 with 0xFFFFFFFB sets word 6 to 0xFFFFFFFF, and r31
  // with 0x80000000 sets word 30; r0, MSR and cpu 94 get no such word.
  const Case cases[] = {
      {44, R_D7, 0xFFFFFFFB, 6, 0xFFFFFFFF},
      {44, R_D7, 5, 6, 0},
      {41, R_D31, 0x80000000, 30, 0xFFFFFFFF},
      {41, R_D1, 0x000000FF, 0, 0},
      {44, R_D9, 0x7FFFFFFF, 8, 0},
      {44, R_D0, 0xFFFFFFFB, -1, 0},
      {44, R_MSR, 0xFFFFFFFB, -1, 0},
      {94, R_D7, 0xFFFFFFFB, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.cpu) + " r" + std::to_string(c.number) + " " +
                 std::to_string(c.value));
    Vw_Target::cpu_type = c.cpu;
    const General_Set before = read_general();
    EXPECT_EQ(Vw_Target::vw_write_target_register(c.number, c.value, task_), 0);
    General_Set expected = before;
    // The value is copied as passed, with no byte-order change; MSR lives in set word 32.
    std::memcpy(expected.data() + 4 * (c.number == R_MSR ? 32 : c.number),
                &c.value, 4);
    if (c.sign_word >= 0)
      std::memcpy(expected.data() + 4 * c.sign_word, &c.sign, 4);
    EXPECT_EQ(read_general(), expected);
  }
}

TEST_F(RegisterTest, FloatingRegistersMoveAsBytes) {
  fill_distinct();
  std::array<uint8_t, 264> form;
  form.fill(0xEE);
  // The floating form is the whole 264-byte set, copied as it is.
  EXPECT_EQ(Vw_Target::vw_read_fregs(form.data(), task_), 0);
  const Floating_Set floating = read_floating();
  EXPECT_TRUE(std::equal(form.begin(), form.end(), floating.begin()));
  EXPECT_EQ(Target_Conversions::Load_Word(form.data() + 260), 0x5AA5C33Cu)
      << "the set's last word is passed on as read";

  const uint8_t value[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
  struct Case {
    int32_t number;
    int first_byte; // -1: nothing changes
    int length;
  };
  // FPSCR takes 4 bytes at 256, FP0 8 bytes at 0 and FP31 8 bytes at 248; 39 and 73 lie outside
  // the floating registers.
  const Case cases[] = {
      {R_FPSCR, 256, 4}, {R_FP0, 0, 8}, {R_FP31, 248, 8},
      {39, -1, 0},       {73, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.number);
    const Floating_Set before = read_floating();
    simtarget::clear_call_log();
    EXPECT_EQ(Vw_Target::vw_write_funit_reg(c.number, 0, value, task_), 0);
    Floating_Set expected = before;
    for (int i = 0; i < c.length; ++i)
      expected[c.first_byte + i] = value[i];
    EXPECT_EQ(read_floating(), expected);
    // Numbers outside the floating registers must not even write the set back unchanged.
    if (c.first_byte < 0) {
      EXPECT_TRUE(calls_named("wtxRegsSet").empty());
    }
  }

  // A failed read before a write writes nothing.
  simtarget::apply_description("fail-call wtxRegsGet 1");
  simtarget::clear_call_log();
  EXPECT_EQ(Vw_Target::vw_write_funit_reg(R_FP0, 0, value, task_), 0);
  EXPECT_TRUE(calls_named("wtxRegsSet").empty());

  // A failed floating read gives zeros.
  simtarget::apply_description("fail-call wtxRegsGet 1");
  // The form still holds the set's bytes from before, so all zeros show that the failed read
  // overwrote it.
  EXPECT_EQ(Vw_Target::vw_read_fregs(form.data(), task_), 0);
  EXPECT_TRUE(
      std::all_of(form.begin(), form.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(RegisterTest, TheStartUpTaskStandsForTheCurrentTask) {
  const int32_t other = task_;
  // The second start makes this new task both main_task and current_task; current_task is then
  // moved to the first task.
  const int32_t main = start(); // becomes main_task and current_task
  ASSERT_NE(main, 0);
  Vw_Target::current_task = other;
  // The context text that the call log shows for the first task.
  const std::string other_context = "{3 " + std::to_string(other) + " 0}";
  struct Case {
    const char *name;
    std::function<void()> call;
  };
  std::array<uint32_t, 41> block{};
  std::array<uint8_t, 264> form{};
  const uint8_t value[8] = {};
  // Each operation names the start-up task, so every target server call it makes must carry the
  // current task's context instead.
  const Case cases[] = {
      {"read registers",
       [&] { Vw_Target::vw_read_target_registers(main, block.data()); }},
      {"read register", [&] { Vw_Target::vw_read_register(main, 3); }},
      {"write register",
       [&] { Vw_Target::vw_write_target_register(3, 1, main); }},
      {"read floating", [&] { Vw_Target::vw_read_fregs(form.data(), main); }},
      {"write floating",
       [&] { Vw_Target::vw_write_funit_reg(41, 0, value, main); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    simtarget::clear_call_log();
    c.call();
    const std::vector<std::string> log = simtarget::call_log();
    ASSERT_FALSE(log.empty());
    for (const std::string &line : log)
      EXPECT_NE(line.find(other_context), std::string::npos) << line;
  }
}

TEST_F(RegisterTest, WritingThePcMovesExecution) {
  const uint32_t main = symbol("main");
  uint32_t instruction = 0;
  // Task 0 is passed to set the breakpoint at main.
  ASSERT_EQ(Vw_Target::vw_set_breakpoint(main, 0, &instruction), 0);
  Target_Event stop;
  // The task stops at main before anything is printed, and the stop is reported as
  // EVENT_STEP_DONE.
  EXPECT_EQ(run_to_stop(task_, &stop), "");
  ASSERT_EQ(stop.Kind, EVENT_STEP_DONE);
  // Moving the pc to skip passes over the first puts, so only the second line is printed before
  // the exit.
  EXPECT_EQ(
      Vw_Target::vw_write_target_register(R_IAR, raw(symbol("skip")), task_),
      0);
  EXPECT_EQ(pc_of(task_), symbol("skip"));
  EXPECT_EQ(run_to_stop(task_, &stop), "second\n");
  EXPECT_EQ(stop.Kind, EVENT_EXIT);
}

} // namespace
