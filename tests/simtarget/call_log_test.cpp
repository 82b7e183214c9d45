// The call log: one line per call, arguments in their documented form.
#include "sim_fixture.h"

namespace simtarget_test {
namespace {

using Call_Log = Sim_Test;

// The expected lines show how the log formats each kind of argument: structures in braces with
// fields in order, strings quoted, byte buffers as hex in angle brackets, arrays in square
// brackets and numbers in decimal, so 0x00100000 appears as 1048576.
TEST_F(Call_Log, ShowsWhatTheCallerPassed) {
  std::string path = example("hello.omf");
  // Clearing first keeps any calls made during fixture setup out of the comparison.
  simtarget::clear_call_log();
  WTX_LD_M_FILE_DESC desc{};
  desc.filename = path.c_str();
  desc.loadFlag = 6;
  wtxResultFree(h, wtxObjModuleLoad(h, 0, &desc, 2));
  uint32_t block = wtxMemAlloc(h, 0, 5);
  // The literal's own terminating nul makes five bytes, 61 00 62 63 00, so "a" sits at block and
  // "bc" at block + 2.
  wtxMemWrite(h, 0, "a\0bc", block, 5, 0);
  // Both arguments point into the block just written, so the log prints each as address:"string"
  // by reading target memory.
  uint32_t args[2] = {block, block + 2};
  WTX_CONTEXT_DESC task{};
  task.contextType = WTX_CONTEXT_TASK;
  task.name = "OrvoStartupTask";
  task.priority = 200;
  task.options = 9;
  task.entry = 0x00100000;
  task.numArgs = 2;
  task.args = args;
  uint32_t id = wtxContextCreate(h, &task);
  WTX_CONTEXT c{WTX_CONTEXT_TASK, id, 0};
  uint8_t regs[156];
  wtxRegsGet(h, &c, WTX_REG_SET_IU, 0, 156, regs);
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = "errnoGet";
  WTX_SYMBOL *s = wtxSymFind(h, &request);
  // The address is copied out before the record is freed on the next line.
  uint32_t routine = s->value, result = 0;
  wtxResultFree(h, s);
  uint32_t call_args[2] = {7, 8};
  wtxDirectCall(h, routine, &result, 2, call_args);
  wtxContextStep(h, &c, 0, 0);
  wtxVioWrite(h, 3, "x\n", 2);
  wtxTimeoutSet(h, 1000000);

  // The task id and block address are only known at run time, so the expected lines are built from
  // them.
  std::string n = std::to_string(id), b = std::to_string(block);
  std::vector<std::string> expected = {
      "wtxObjModuleLoad 0 {\"" + path + "\" 0 6 0 0 0 0} 2",
      "wtxResultFree",
      "wtxMemAlloc 0 5",
      "wtxMemWrite 0 <61 00 62 63 00> " + b + " 5 0",
      "wtxContextCreate {3 0 0 \"OrvoStartupTask\" 200 9 0 0 1048576 0 0 0 2 "
      "[" +
          b + ":\"a\" " + std::to_string(block + 2) + ":\"bc\"] 0 0}",
      "wtxRegsGet {3 " + n + " 0} 0 0 156",
      "wtxSymFind {10 0 \"errnoGet\" 0 0 0 0 0 0}",
      "wtxResultFree",
      "wtxDirectCall " + std::to_string(routine) + " 2 [7 8]",
      "wtxContextStep {3 " + n + " 0} 0 0",
      "wtxVioWrite 3 \"x\\n\" 2",
      "wtxTimeoutSet 1000000",
  };
  EXPECT_EQ(simtarget::call_log(), expected);
}

// Context 5 was never created, so the call fails, yet it is logged like any other; wtxErrGet is
// logged too.
TEST_F(Call_Log, FailedCallsAreLoggedToo) {
  simtarget::clear_call_log();
  WTX_CONTEXT c{WTX_CONTEXT_TASK, 5, 0};
  EXPECT_EQ(wtxContextCont(h, &c), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_CONTEXT_UNKNOWN);
  EXPECT_EQ(simtarget::call_log(),
            (std::vector<std::string>{"wtxContextCont {3 5 0}", "wtxErrGet"}));
  simtarget::clear_call_log();
  EXPECT_TRUE(simtarget::call_log().empty());
}

} // namespace
} // namespace simtarget_test
