// Whole programs on the simulated target, through the tool interface alone.
#include "sim_fixture.h"

namespace simtarget_test {
namespace {

using Program_Run = Sim_Test;

// Loads hello.omf, redirects its standard descriptors to a virtual channel, then starts the task.
// The greeting must arrive as a VIO_WRITE event on that channel, followed by the task's exit
// event, and nothing may reach the target's own console.
TEST_F(Program_Run, HelloPrintsItsLineAsVioWriteThenExits) {
  WTX_LD_M_RESULT *loaded = load(example("hello.omf"));
  ASSERT_NE(loaded, nullptr) << wtxErrMsgGet(h);
  // A null undefSyms means that every reference in the module was resolved at load.
  EXPECT_EQ(loaded->undefSyms, nullptr);
  // The load result belongs to the caller and is given back through wtxResultFree.
  EXPECT_EQ(wtxResultFree(h, loaded), WTX_OK);
  int32_t channel = setup_console();

  uint32_t task = create("__start");
  WTX_CONTEXT context{WTX_CONTEXT_TASK, task, 0};
  // A task that no breakpoint stopped cannot be continued: it is resumed.
  ASSERT_EQ(wtxContextCont(h, &context), WTX_ERROR);
  // The refused continue must set this error code. The resume that follows is the call that starts
  // a task fresh from create.
  EXPECT_EQ(wtxErrGet(h), 0x100CDu);
  ASSERT_EQ(wtxContextResume(h, &context), WTX_OK);

  // next_event skips the empty answers a poll gives while the task runs, so the first event it
  // returns is the write.
  Event output = next_event();
  EXPECT_EQ(output.text, "VIO_WRITE " + hex(static_cast<uint32_t>(channel)));
  EXPECT_EQ(output.data, "Hello from the target\n");
  Event exit = next_event();
  // The exit event is "CTX_EXIT 3", then the task id in lower-case hex without leading zeros, then
  // the exit code, here 0.
  EXPECT_EQ(exit.text, "CTX_EXIT 3 " + hex(task) + " 0");
  // Redirected output reaches the host only through the event, so the target console stays empty.
  EXPECT_EQ(simtarget::target_console_output(), "");
}

// Without setup_console the descriptors are not redirected. The greeting therefore produces no
// VIO_WRITE event, the first event seen is the exit, and the text lands on the target console.
TEST_F(Program_Run, OutputBeforeTheRedirectionStaysOnTheTargetConsole) {
  ASSERT_NE(load(example("hello.omf")), nullptr);
  uint32_t task = create("__start");
  ASSERT_EQ(resume(task), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 0");
  EXPECT_EQ(simtarget::target_console_output(), "Hello from the target\n");
}

// One row of the parameterised run: the module, the texts passed as task arguments, text queued on
// the console before the task starts, the concatenated VIO_WRITE data expected, and the exit code.
struct Program_Case {
  const char *module;
  std::vector<std::string> args;
  std::string input;
  std::string output;
  uint32_t exit_code;
};

// Gives gtest a short readable label for each parameter in failure messages, in place of a byte
// dump of the struct.
void PrintTo(const Program_Case &c, std::ostream *os) {
  *os << c.module << " with " << c.args.size() << " arguments";
}

class Example_Programs : public Sim_Test,
                         public ::testing::WithParamInterface<Program_Case> {};

// The input is written to the channel before the task is created, so a program that reads its
// console finds the input already queued. The output is gathered from every VIO_WRITE until the
// exit event.
TEST_P(Example_Programs, GiveTheirOutputAndExitCode) {
  const Program_Case &c = GetParam();
  ASSERT_NE(load(example(c.module)), nullptr) << wtxErrMsgGet(h);
  int32_t channel = setup_console();
  // Skipped for empty input, so that not even a zero-length write reaches the channel.
  if (!c.input.empty()) {
    ASSERT_EQ(wtxVioWrite(h, channel, c.input.data(),
                          static_cast<uint32_t>(c.input.size())),
              static_cast<int32_t>(c.input.size()));
  }
  uint32_t task = create("__start", c.args);
  ASSERT_EQ(resume(task), WTX_OK);
  std::string output;
  // wait_for appends the data of each VIO_WRITE it meets on the way, so several writes are
  // compared as one text.
  Event exit = wait_for("CTX_EXIT", &output);
  EXPECT_EQ(exit.text, "CTX_EXIT 3 " + hex(task) + " " + hex(c.exit_code));
  EXPECT_EQ(output, c.output);
}

// The cases cover an empty argument, no arguments, ten arguments, console_echo stopping at a line
// "quit" with the rest left unread, a partial line ended by the 0x04 byte, a line that only begins
// with quit and is still echoed, two tasks writing in turn, and exit code 3.
INSTANTIATE_TEST_SUITE_P(
    Examples, Example_Programs,
    ::testing::Values(
        Program_Case{"echo_args.omf",
                     {"a", "bc", "", "last one"},
                     "",
                     "a\nbc\n\nlast one\n",
                     0},
        Program_Case{"echo_args.omf", {}, "", "", 0},
        Program_Case{"echo_args.omf",
                     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
                     "",
                     "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
                     0},
        Program_Case{
            "console_echo.omf", {}, "one\ntwo\nquit\nthree\n", "one\ntwo\n", 0},
        Program_Case{
            "console_echo.omf", {}, "partial line\x04", "partial line", 0},
        Program_Case{"console_echo.omf", {}, "quitting\nquit", "quitting\n", 0},
        Program_Case{
            "two_tasks.omf", {}, "", "main task here\nsecond task here\n", 0},
        Program_Case{"exit_code.omf", {}, "", "", 3}));

// The task waits on its read, so the polls return the empty event and not an exit. A write to the
// channel wakes the task and its echo comes back. The 0x04 byte then ends it with code 0.
TEST_F(Program_Run, AProgramWaitsForInputWithoutRunningAndGoesOnWhenItArrives) {
  ASSERT_NE(load(example("console_echo.omf")), nullptr);
  int32_t channel = setup_console();
  uint32_t task = create("__start");
  ASSERT_EQ(resume(task), WTX_OK);
  // Nothing to read: every poll answers with the empty text.
  for (int i = 0; i < 3; ++i) {
    // Polls directly rather than through next_event, which would loop past these empty answers.
    WTX_EVENT_DESC *e = wtxEventGet(h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->event, "");
    EXPECT_EQ(e->addlDataLen, 0u);
    wtxResultFree(h, e);
  }
  ASSERT_EQ(wtxVioWrite(h, channel, "late\n", 5), 5);
  Event echoed = next_event();
  EXPECT_EQ(echoed.data, "late\n");
  ASSERT_EQ(wtxVioWrite(h, channel, "\x04", 1), 1);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 0");
}

// Five polls each return at once with an empty event while the task loops. r14, read between the
// polls, must grow every time, so a task that never ends never holds up a poll.
TEST_F(Program_Run, AProgramThatNeverEndsDoesNotBlockThePoll) {
  ASSERT_NE(load(example("forever.omf")), nullptr);
  uint32_t task = create("__start");
  ASSERT_EQ(resume(task), WTX_OK);
  WTX_CONTEXT context{WTX_CONTEXT_TASK, task, 0};
  // 156 bytes is the whole IU register set, read in one call.
  uint8_t regs[156];
  uint32_t previous = 0;
  for (int i = 0; i < 5; ++i) {
    WTX_EVENT_DESC *e = wtxEventGet(h);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->event, "");
    wtxResultFree(h, e);
    ASSERT_EQ(wtxRegsGet(h, &context, WTX_REG_SET_IU, 0, 156, regs), WTX_OK);
    // Each register is a big-endian word 4 bytes wide, so bytes 56 to 59 are word 14. For example,
    // 00 00 01 2C gives 300.
    uint32_t counter = (uint32_t{regs[56]} << 24) | (uint32_t{regs[57]} << 16) |
                       (uint32_t{regs[58]} << 8) | regs[59]; // r14
    EXPECT_GT(counter, previous);
    previous = counter;
  }
}

// exception.omf prints its line and then traps. The task is suspended, not deleted: taskIdVerify
// still answers 0, and a later poll gives the empty event instead of an exit.
TEST_F(Program_Run, AnExceptionSuspendsTheTaskAndIsReported) {
  ASSERT_NE(load(example("exception.omf")), nullptr);
  setup_console();
  uint32_t task = create("__start");
  ASSERT_EQ(resume(task), WTX_OK);
  std::string output;
  Event e = wait_for("EXCEPTION", &output);
  // The event ends with the address of the symbol trap.
  EXPECT_EQ(e.text, "EXCEPTION 3 " + hex(task) + " 700 " + hex(symbol("trap")));
  EXPECT_EQ(output, "About to raise an exception\n");
  EXPECT_EQ(call("taskIdVerify", {task}), 0u); // still there, suspended
  WTX_EVENT_DESC *idle = wtxEventGet(h);
  ASSERT_NE(idle, nullptr);
  EXPECT_STREQ(idle->event, "");
  wtxResultFree(h, idle);
}

// Target routines hold, release and then stop forever.omf. pc is read at byte offset 140 and r14
// at 56, 4 bytes each.
TEST_F(Program_Run, TheRunTimeHoldsReleasesAndStopsTheProgram) {
  ASSERT_NE(load(example("forever.omf")), nullptr);
  uint32_t task = create("__start");
  ASSERT_EQ(resume(task), WTX_OK);
  WTX_CONTEXT context{WTX_CONTEXT_TASK, task, 0};
  auto pc = [&] {
    uint8_t regs[4];
    EXPECT_EQ(wtxRegsGet(h, &context, WTX_REG_SET_IU, 140, 4, regs), WTX_OK);
    return (uint32_t{regs[0]} << 24) | (uint32_t{regs[1]} << 16) |
           (uint32_t{regs[2]} << 8) | regs[3];
  };
  auto r14 = [&] {
    uint8_t regs[4];
    EXPECT_EQ(wtxRegsGet(h, &context, WTX_REG_SET_IU, 56, 4, regs), WTX_OK);
    return (uint32_t{regs[0]} << 24) | (uint32_t{regs[1]} << 16) |
           (uint32_t{regs[2]} << 8) | regs[3];
  };
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_EQ(call("_ada_dbg_suspend", {task, 0}), 0u);
  // While the task is held, neither polls nor these register reads move pc or r14.
  uint32_t held_pc = pc(), held_counter = r14();
  for (int i = 0; i < 3; ++i)
    wtxResultFree(h, wtxEventGet(h));
  EXPECT_EQ(pc(), held_pc);
  EXPECT_EQ(r14(), held_counter);
  EXPECT_EQ(call("_ada_dbg_resume", {task, 0}), 0u);
  wtxResultFree(h, wtxEventGet(h));
  // After the release, the loop counts again, so r14 has passed the value it held.
  EXPECT_GT(r14(), held_counter);
  EXPECT_EQ(call("_a_stop"), 0u);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 0");
  // _a_stop ended the task with code 0. taskIdVerify answers 0xFFFFFFFF for an id that no longer
  // exists.
  EXPECT_EQ(call("taskIdVerify", {task}), 0xFFFFFFFFu);
}

} // namespace
} // namespace simtarget_test
