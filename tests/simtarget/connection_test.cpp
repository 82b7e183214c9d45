// Handles, attach, the error model and records.
#include <cstring>

#include "sim_fixture.h"

namespace simtarget_test {
namespace {

using Connection = Sim_Test;

// A handle whose attach failed answers later calls with -1 and WTX_ERR_NOT_CONNECTED, and the
// refusal message names the rejected target.
TEST_F(Connection, AnUnknownTargetNameIsRefusedWithAClearText) {
  HWTX other = nullptr;
  ASSERT_EQ(wtxInitialize(&other), WTX_OK);
  EXPECT_EQ(wtxToolAttach(other, "board7", "tool"), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(other), WTX_ERR_TARGET_UNKNOWN);
  EXPECT_NE(std::strstr(wtxErrMsgGet(other), "board7"), nullptr);
  EXPECT_EQ(wtxTargetCpuTypeGet(other), -1);
  EXPECT_EQ(wtxErrGet(other), WTX_ERR_NOT_CONNECTED);
}

// Terminating ends only the handle: the loaded module and the virtual I/O channel belong to the
// target, so a fresh handle attached afterwards still finds both.
TEST_F(Connection, ATerminatedHandleFailsAndTheTargetOutlivesIt) {
  ASSERT_NE(load(example("hello.omf")), nullptr);
  int32_t channel = wtxVioChanGet(h);
  ASSERT_EQ(wtxTerminate(h), WTX_OK);
  EXPECT_EQ(wtxTargetCpuTypeGet(h), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NOT_CONNECTED);
  EXPECT_EQ(wtxObjModuleFindId(h, 0, "hello.omf"), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NOT_CONNECTED);

  // A new connection finds the module and the channel still there.
  ASSERT_EQ(wtxInitialize(&h), WTX_OK);
  ASSERT_EQ(wtxToolAttach(h, "sim", "again"), WTX_OK);
  EXPECT_GT(wtxObjModuleFindId(h, 0, "hello.omf"), 0);
  EXPECT_EQ(wtxVioWrite(h, channel, "x", 1), 1);
  EXPECT_EQ(wtxTargetCpuTypeGet(h), 94);
}

// After a detach, the same handle can attach again without a new wtxInitialize.
TEST_F(Connection, ADetachedHandleCanAttachAgain) {
  ASSERT_EQ(wtxToolDetach(h), WTX_OK);
  EXPECT_EQ(wtxTargetCpuTypeGet(h), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NOT_CONNECTED);
  ASSERT_EQ(wtxToolAttach(h, "sim", "again"), WTX_OK);
  EXPECT_EQ(wtxTargetCpuTypeGet(h), 94);
}

TEST_F(Connection, NullAndUnknownHandlesFailWithoutCrashing) {
  EXPECT_EQ(wtxTargetCpuTypeGet(nullptr), -1);
  EXPECT_NE(wtxErrMsgGet(nullptr), nullptr);
  // The fixture member's address is not a handle the library issued, so it is treated as an
  // unknown handle, and its error code can still be read.
  auto bogus = reinterpret_cast<HWTX>(&temp_dir);
  EXPECT_EQ(wtxMemAlloc(bogus, 0, 4), 0u);
  EXPECT_EQ(wtxErrGet(bogus), 0x10103u);
  EXPECT_EQ(wtxInitialize(nullptr), WTX_ERROR);
}

// Reading address 0 fails with WTX_ERR_MEMORY_ACCESS; wtxErrExceptionFunc turns that into a thrown
// WtxErrException carrying the code and the client data.
TEST_F(Connection, TheExceptionHandlerTurnsAFailureIntoWtxErrException) {
  int marker = 0;
  WTX_HANDLER_T id = wtxErrHandlerAdd(h, wtxErrExceptionFunc, &marker);
  ASSERT_NE(id, 0);
  try {
    uint8_t buffer[4];
    wtxMemRead(h, 0, 0, buffer, 4, 0);
    FAIL() << "no exception";
  } catch (const WtxErrException &e) {
    EXPECT_EQ(e.errorCode, WTX_ERR_MEMORY_ACCESS);
    EXPECT_EQ(e.clientData, &marker);
  }
  // Results that are not failures do not call the handler.
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = "noSuchSymbol";
  EXPECT_EQ(wtxSymFind(h, &request), nullptr);
  EXPECT_EQ(wtxObjModuleFindId(h, 0, "nothing.omf"), -1);
  // minus_one returns -1, so the result 0xFFFFFFFF checks that an all-ones value is not mistaken
  // for a failure.
  ASSERT_NE(load(write_file("minus.omf",
                            "section text\nminus_one: li r3, -1\n ret\n")),
            nullptr);
  uint32_t result = 0;
  EXPECT_EQ(wtxDirectCall(h, symbol("minus_one"), &result, 0, nullptr), WTX_OK);
  EXPECT_EQ(result, 0xFFFFFFFFu);

  // Once the handler is removed, the same bad read returns -1 and only sets the error; removing
  // the same id a second time fails.
  ASSERT_EQ(wtxErrHandlerRemove(h, id), WTX_OK);
  uint8_t buffer[4];
  EXPECT_EQ(wtxMemRead(h, 0, 0, buffer, 4, 0), -1);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_MEMORY_ACCESS);
  EXPECT_EQ(wtxErrHandlerRemove(h, id), WTX_ERROR);
}

// Shared by both handlers so the test can see which ran and in what order.
struct Handler_Trace {
  std::vector<std::string> calls;
};

// The error code arrives in the pointer argument and is printed in hex; returning true lets the
// next older handler run.
bool first_handler(HWTX, void *data, void *code) {
  static_cast<Handler_Trace *>(data)->calls.push_back(
      "first " + hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code))));
  return true;
}

// Returning false stops the chain, so older handlers are not called.
bool stopping_handler(HWTX, void *data, void *) {
  static_cast<Handler_Trace *>(data)->calls.push_back("stopping");
  return false;
}

// Context 0x1234 does not exist, so each suspend fails; the newest handler, stopping_handler, runs
// first and hides first_handler until it is removed.
TEST_F(Connection, HandlersRunNewestFirstUntilOneGivesFalse) {
  Handler_Trace trace;
  ASSERT_NE(wtxErrHandlerAdd(h, first_handler, &trace), 0);
  WTX_HANDLER_T stopping = wtxErrHandlerAdd(h, stopping_handler, &trace);
  WTX_CONTEXT context{WTX_CONTEXT_TASK, 0x1234, 0};
  EXPECT_EQ(wtxContextSuspend(h, &context), WTX_ERROR);
  EXPECT_EQ(trace.calls, std::vector<std::string>{"stopping"});
  ASSERT_EQ(wtxErrHandlerRemove(h, stopping), WTX_OK);
  EXPECT_EQ(wtxContextSuspend(h, &context), WTX_ERROR);
  EXPECT_EQ(trace.calls.back(), "first 10008");
  // Clearing resets both the code and the message text.
  ASSERT_EQ(wtxErrClear(h), WTX_OK);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_NONE);
  EXPECT_STREQ(wtxErrMsgGet(h), "");
}

TEST_F(Connection, TargetServerInformationDescribesTheTarget) {
  WTX_TS_INFO *info = wtxTsInfoGet(h);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->targetName, "sim");
  EXPECT_EQ(info->cpuType, 94u);
  // The memory size check compares against 8u << 20, which is 8388608 bytes.
  EXPECT_EQ(info->byteOrder, 4321u);
  EXPECT_EQ(info->memSize, 8u << 20);
  EXPECT_NE(info->targetConfig, 0u);
  // sysBootLine holds a pointer, and bootLineAddr must equal the word stored there, not the
  // symbol's own address.
  uint32_t boot_line = read_word(symbol("sysBootLine"));
  EXPECT_EQ(info->bootLineAddr, boot_line);
  EXPECT_EQ(wtxResultFree(h, info), WTX_OK);
  // A record freed once is no longer known, so the second free is refused as an invalid argument.
  EXPECT_EQ(wtxResultFree(h, info), WTX_ERROR); // freed already
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
}

// The three records are left allocated on purpose, and reset must release them.
TEST_F(Connection, RecordsThatAreNeverFreedAreReleasedByReset) {
  // LeakSanitizer checks this test: nothing is freed here.
  ASSERT_NE(wtxTsInfoGet(h), nullptr);
  ASSERT_NE(load(example("hello.omf")), nullptr);
  ASSERT_NE(wtxEventGet(h), nullptr);
  simtarget::reset();
}

TEST_F(Connection, ABadEventPatternIsRefused) {
  // An unbalanced parenthesis makes the pattern unusable, so registration fails.
  EXPECT_EQ(wtxRegisterForEvent(h, "(unclosed"), WTX_ERROR);
  EXPECT_EQ(wtxErrGet(h), WTX_ERR_INVALID_ARGUMENT);
}

TEST_F(Connection, EventsReachOnlyHandlesWhosePatternMatches) {
  // Two events are queued: only "TOOL_MSG two" matches the other handle's "^TOOL_" pattern.
  simtarget::apply_description("event \"USER one\"\nevent \"TOOL_MSG two\"\n");
  HWTX other = nullptr;
  ASSERT_EQ(wtxInitialize(&other), WTX_OK);
  ASSERT_EQ(wtxToolAttach(other, "sim", "other"), WTX_OK);
  ASSERT_EQ(wtxRegisterForEvent(other, "^TOOL_"), WTX_OK);
  WTX_EVENT_DESC *e = wtxEventGet(other);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->event, "TOOL_MSG two");
  wtxResultFree(other, e);
  // Filtering on the other handle does not consume events meant for h, so h still sees "USER one"
  // first.
  EXPECT_EQ(next_event().text, "USER one");
}

} // namespace
} // namespace simtarget_test
