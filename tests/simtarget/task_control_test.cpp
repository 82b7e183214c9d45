// Tasks: creation, stops, steps, registers and breakpoints.
#include "sim_fixture.h"

namespace simtarget_test {
namespace {

uint32_t word_at(const uint8_t *b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
         (uint32_t{b[2]} << 8) | b[3];
}

class Tasks : public Sim_Test {
protected:
  WTX_CONTEXT context(uint32_t task) { return {WTX_CONTEXT_TASK, task, 0}; }

  uint32_t reg(uint32_t task, uint32_t offset) {
    WTX_CONTEXT c = context(task);
    uint8_t b[4] = {};
    EXPECT_EQ(wtxRegsGet(h, &c, WTX_REG_SET_IU, offset, 4, b), WTX_OK)
        << wtxErrMsgGet(h);
    return word_at(b);
  }
  uint32_t pc(uint32_t task) { return reg(task, 140); }
  void set_pc(uint32_t task, uint32_t value) {
    WTX_CONTEXT c = context(task);
    uint8_t b[4] = {
        static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    ASSERT_EQ(wtxRegsSet(h, &c, WTX_REG_SET_IU, 140, 4, b), WTX_OK);
  }
  uint32_t started_hello() {
    EXPECT_NE(load(example("hello.omf")), nullptr);
    return create("__start");
  }
};

TEST_F(Tasks, CreationPutsArgumentsInRegistersAndTheTaskWaitsSuspended) {
  ASSERT_NE(load(write_file("entry.omf", "section text\nentry: b entry\n")),
            nullptr);
  std::vector<uint32_t> args = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.name = "argTask";
  desc.entry = symbol("entry");
  desc.numArgs = static_cast<uint32_t>(args.size());
  desc.args = args.data();
  uint32_t task = wtxContextCreate(h, &desc);
  ASSERT_NE(task, WTX_INVALID_CONTEXT_ID);
  EXPECT_NE(task, 0u);
  EXPECT_LT(task, 0x80000000u);
  for (uint32_t r = 3; r <= 12; ++r)
    EXPECT_EQ(reg(task, 4 * r), args[r - 3]) << r;
  EXPECT_EQ(pc(task), symbol("entry"));
  uint32_t stack_top = reg(task, 4);
  EXPECT_GE(stack_top, 0x00200000u);
  EXPECT_EQ(read_word(stack_top),
            reg(task, 132)); // the entry's return address is lr
  // Suspended: polls do not move it.
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_EQ(pc(task), symbol("entry"));
  EXPECT_EQ(call("taskIdVerify", {task}), 0u);

  args.push_back(21);
  desc.numArgs = 11;
  desc.args = args.data();
  EXPECT_EQ(wtxContextCreate(h, &desc), WTX_INVALID_CONTEXT_ID);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
}

TEST_F(Tasks, ANewStackHoldsTheFillByteBelowTheReturnAddress) {
  ASSERT_NE(load(write_file("entry.omf", "section text\nentry: b entry\n")),
            nullptr);
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.entry = symbol("entry");
  desc.stackSize = 64;
  const uint32_t task = wtxContextCreate(h, &desc);
  ASSERT_NE(task, WTX_INVALID_CONTEXT_ID);
  const uint32_t stack_pointer = reg(task, 4);
  uint8_t below[60] = {};
  ASSERT_EQ(
      wtxMemRead(h, 0, stack_pointer - sizeof below, below, sizeof below, 0),
      static_cast<int32_t>(sizeof below));
  for (uint8_t byte : below)
    EXPECT_EQ(byte, 0xEE);
  EXPECT_EQ(read_word(stack_pointer), reg(task, 132));
}

TEST_F(Tasks, ContinueIsOnlyForStoppedTasks) {
  uint32_t task = started_hello();
  WTX_CONTEXT c = context(task);
  EXPECT_EQ(wtxContextCont(h, &c), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_CONTEXT_NOT_STOPPED);
  WTX_CONTEXT unknown = context(0x1234);
  EXPECT_EQ(wtxContextCont(h, &unknown), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_CONTEXT_UNKNOWN);
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  EXPECT_EQ(wtxContextResume(h, &any), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
}

TEST_F(Tasks, ABreakpointStopsTheTaskAndIsInvisibleInMemory) {
  uint32_t task = started_hello();
  uint32_t main_address = symbol("main");
  uint32_t original = read_word(main_address);
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  int32_t bp = wtxBreakpointAdd(h, &any, main_address);
  ASSERT_GT(bp, 0);
  EXPECT_EQ(read_word(main_address), original);
  ASSERT_EQ(resume(task), WTX_OK);
  Event stop = next_event();
  EXPECT_EQ(stop.text, "TEXT_ACCESS 3 0 " + hex(task) + " " +
                           hex(main_address) + " " +
                           hex(static_cast<uint32_t>(bp)));
  EXPECT_EQ(pc(task), main_address);
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_EQ(pc(task), main_address); // stays stopped

  // A continue executes the instruction under the breakpoint.
  WTX_CONTEXT c = context(task);
  ASSERT_EQ(wtxContextCont(h, &c), WTX_OK);
  EXPECT_EQ(wait_for("CTX_EXIT").text, "CTX_EXIT 3 " + hex(task) + " 0");
  EXPECT_EQ(wtxEventpointDelete(h, static_cast<uint32_t>(bp)), WTX_OK);
  EXPECT_EQ(wtxEventpointDelete(h, static_cast<uint32_t>(bp)), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_EVENTPOINT_UNKNOWN);
}

TEST_F(Tasks, ABreakpointForOneTaskLetsOthersPass) {
  uint32_t first = started_hello();
  uint32_t second = create("__start");
  WTX_CONTEXT only_second = context(second);
  ASSERT_GT(wtxBreakpointAdd(h, &only_second, symbol("main")), 0);
  ASSERT_EQ(resume(first), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(first) + " 0");
  ASSERT_EQ(resume(second), WTX_OK);
  EXPECT_TRUE(next_event().text.starts_with("TEXT_ACCESS 3 0 " + hex(second)));
}

TEST_F(Tasks, AStepExecutesOneInstructionThenStops) {
  uint32_t task = started_hello();
  uint32_t start = pc(task);
  WTX_CONTEXT c = context(task);
  ASSERT_EQ(wtxContextStep(h, &c, 0, 0), WTX_OK);
  // addi r1, r1, -44 takes an immediate word: the next pc is 8 on.
  EXPECT_EQ(next_event().text,
            "TEXT_ACCESS 3 0 " + hex(task) + " " + hex(start + 8) + " 0");
  EXPECT_EQ(pc(task), start + 8);
  ASSERT_EQ(wtxContextStep(h, &c, 0, 0), WTX_OK);
  EXPECT_EQ(next_event().text,
            "TEXT_ACCESS 3 0 " + hex(task) + " " + hex(start + 16) + " 0");
  ASSERT_EQ(wtxContextCont(h, &c), WTX_OK);
  EXPECT_EQ(wait_for("CTX_EXIT").text, "CTX_EXIT 3 " + hex(task) + " 0");
  EXPECT_EQ(wtxContextStep(h, &c, 0x100, 0x200), WTX_ERROR);
}

TEST_F(Tasks, WritingThePcMovesWhereTheTaskGoesOn) {
  ASSERT_NE(load(write_file("paths.omf", "section text\n"
                                         "entry: li r3, 1\n ret\n"
                                         "elsewhere: li r3, 2\n ret\n")),
            nullptr);
  uint32_t task = create("entry");
  set_pc(task, symbol("elsewhere"));
  ASSERT_EQ(resume(task), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 2");
}

TEST_F(Tasks, SuspendAndResumeHoldAndReleaseARunningTask) {
  ASSERT_NE(load(example("forever.omf")), nullptr);
  uint32_t task = create("__start");
  ASSERT_EQ(resume(task), WTX_OK);
  wtxResultFree(h, wtxEventGet(h));
  WTX_CONTEXT c = context(task);
  ASSERT_EQ(wtxContextSuspend(h, &c), WTX_OK);
  uint32_t counter = reg(task, 56);
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_EQ(reg(task, 56), counter);
  ASSERT_EQ(wtxContextResume(h, &c), WTX_OK);
  wtxResultFree(h, wtxEventGet(h));
  EXPECT_GT(reg(task, 56), counter);
}

TEST_F(Tasks, RegisterSetsHaveTheirLayout) {
  uint32_t task = started_hello();
  WTX_CONTEXT c = context(task);
  uint8_t general[156];
  ASSERT_EQ(wtxRegsGet(h, &c, WTX_REG_SET_IU, 0, 156, general), WTX_OK);
  EXPECT_EQ(word_at(general + 140), symbol("__start")); // pc is word 35
  EXPECT_NE(word_at(general + 128), 0u);                // msr is word 32

  uint8_t floating[264];
  ASSERT_EQ(wtxRegsGet(h, &c, WTX_REG_SET_FPU, 0, 264, floating), WTX_OK);
  EXPECT_NE(word_at(floating + 260), 0u); // the filler
  uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(wtxRegsSet(h, &c, WTX_REG_SET_FPU, 248, 8, value), WTX_OK);
  uint8_t fpscr[4] = {0, 0, 0x10, 0};
  ASSERT_EQ(wtxRegsSet(h, &c, WTX_REG_SET_FPU, 256, 4, fpscr), WTX_OK);
  uint8_t back[264];
  ASSERT_EQ(wtxRegsGet(h, &c, WTX_REG_SET_FPU, 0, 264, back), WTX_OK);
  EXPECT_EQ(std::vector<uint8_t>(back + 248, back + 256),
            std::vector<uint8_t>(value, value + 8));
  EXPECT_EQ(word_at(back + 256), 0x1000u);
  EXPECT_EQ(word_at(back + 260), word_at(floating + 260));

  struct Bad {
    uint32_t set, offset, count;
  } bad[] = {{0, 0, 157}, {0, 156, 1}, {1, 0, 265}, {2, 0, 4}};
  for (const Bad &b : bad) {
    EXPECT_EQ(wtxRegsGet(h, &c, b.set, b.offset, b.count, back), WTX_ERROR);
    EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
  }
}

TEST_F(Tasks, TheDataBreakpointStopsALoadOrStoreOnCpu94) {
  uint32_t task = started_hello();
  uint32_t counter = symbol("greetings");
  WTX_CONTEXT any_task{WTX_CONTEXT_TASK, 0, 0};
  int32_t id = wtxHwBreakpointAdd(h, &any_task, counter, 3);
  ASSERT_GT(id, 0) << wtxErrMsgGet(h);
  EXPECT_EQ(wtxHwBreakpointAdd(h, &any_task, counter + 4, 3), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NO_HW_BREAKPOINT);
  ASSERT_EQ(resume(task), WTX_OK);
  uint32_t load_pc = symbol("main") + 8; // la r5 (8 bytes), then lwz
  EXPECT_EQ(next_event().text, "DATA_ACCESS 3 0 " + hex(task) + " " +
                                   hex(load_pc) + " " + hex(counter));
  EXPECT_EQ(pc(task), load_pc + 8);
  WTX_CONTEXT c = context(task);
  ASSERT_EQ(wtxContextCont(h, &c), WTX_OK);
  EXPECT_TRUE(next_event().text.starts_with("DATA_ACCESS 3 0 " +
                                            hex(task))); // the store
  ASSERT_EQ(wtxEventpointDelete(h, static_cast<uint32_t>(id)), WTX_OK);
  ASSERT_EQ(wtxContextCont(h, &c), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 0");
  EXPECT_EQ(read_word(counter), 1u);
}

TEST_F(Tasks, OtherCpuTypesHaveNoDataBreakpoint) {
  simtarget::apply_description("cpu-type 91\n");
  EXPECT_EQ(wtxTargetCpuTypeGet(h), 91);
  WTX_CONTEXT any_task{WTX_CONTEXT_TASK, 0, 0};
  EXPECT_EQ(wtxHwBreakpointAdd(h, &any_task, 0x00108000, 3), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NO_HW_BREAKPOINT);
}

TEST_F(Tasks, AFunctionCallRunsAtOnceInANewTask) {
  ASSERT_NE(
      load(write_file("f.omf", "section text\nroutine: li r3, 9\n ret\n")),
      nullptr);
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.name = "junk";
  desc.priority = 250;
  desc.stackSize = 0x4000;
  desc.entry = symbol("routine");
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  ASSERT_EQ(wtxContextExitNotifyAdd(h, &any), WTX_OK);
  uint32_t task = wtxFuncCall(h, &desc);
  ASSERT_NE(task, WTX_INVALID_CONTEXT_ID);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " 9");
}

TEST_F(Tasks, ExitCodesAreReportedInLowerCaseHexadecimal) {
  struct Case {
    const char *entry;
    const char *value;
    const char *reported;
  } const cases[] = {
      {"zero", "0", "0"},
      {"ten", "10", "a"},
      {"inner_zeros", "0x0F00F0", "f00f0"},
      {"high_bit", "0x80000000", "80000000"},
      {"all_ones", "-1", "ffffffff"},
  };
  std::string text = "section text\n";
  for (const Case &c : cases)
    text += std::string(c.entry) + ": li r3, " + c.value + "\n ret\n";
  ASSERT_NE(load(write_file("codes.omf", text)), nullptr) << wtxErrMsgGet(h);
  for (const Case &c : cases) {
    const uint32_t task = create(c.entry);
    ASSERT_EQ(resume(task), WTX_OK);
    EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(task) + " " + c.reported);
  }
}

// As on a real target, an ended task's id goes to the next task created:
// the lowest id of the series that no task holds. A direct call's scratch
// task holds one while the call runs.
TEST_F(Tasks, AnEndedTasksIdGoesToTheNextTask) {
  ASSERT_NE(load(write_file("ids.omf", "section text\n"
                                       "loop:  b loop\n"
                                       "done:  li r3, 0\n"
                                       "       ret\n"
                                       "spawner:\n"
                                       "       la r3, loop\n"
                                       "       li r4, 0\n"
                                       "       spawn\n"
                                       "       ret\n")),
            nullptr);
  constexpr uint32_t First = 0x00E10040, Step = 0x40;
  WTX_CONTEXT any{WTX_CONTEXT_ANY_TASK, 0, 0};
  ASSERT_EQ(wtxContextExitNotifyAdd(h, &any), WTX_OK);
  EXPECT_EQ(create("loop"), First);
  const uint32_t ending = create("done");
  EXPECT_EQ(ending, First + Step);
  ASSERT_EQ(resume(ending), WTX_OK);
  EXPECT_EQ(next_event().text, "CTX_EXIT 3 " + hex(ending) + " 0");
  EXPECT_EQ(create("loop"), ending) << "the ended task's id comes again";
  EXPECT_EQ(create("loop"), First + 2 * Step) << "the others are held";
  // The call's scratch task takes the next id while it runs, and the task
  // it spawns the one after; once the call is over, its id is free.
  EXPECT_EQ(call("spawner"), First + 4 * Step);
  EXPECT_EQ(create("loop"), First + 3 * Step);
}

} // namespace
} // namespace simtarget_test
