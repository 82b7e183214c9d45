/*
 * Implements the Sim_Test fixture: each test resets the simulated target, makes a temporary
 * folder, and opens a tool handle h attached to the target "sim" with every event registered. The
 * helpers then drive the target only through wtx calls on h. Symbol lookups feed call, create and
 * resume, and text copies strings into target memory for arguments and device names. setup_console
 * points the standard descriptors at a virtual channel, so program output comes back as VIO_WRITE
 * events, which next_event and wait_for poll for. TearDown resets the target again and removes the
 * folder.
 */
#include "sim_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace simtarget_test {

// Lower case, with no padding or prefix, as events print their numbers: 0x00E10040 gives "e10040".
// Sixteen bytes hold the at most 8 digits of a 32-bit value plus the NUL.
std::string hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

void Sim_Test::SetUp() {
  simtarget::reset();
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a string
  // literal.
  char pattern[] = "/tmp/simtarget_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  temp_dir = pattern;
  ASSERT_EQ(wtxInitialize(&h), WTX_OK);
  ASSERT_EQ(wtxToolAttach(h, "sim", "simtarget_tests"), WTX_OK);
  ASSERT_EQ(wtxTargetAttach(h), WTX_OK);
  // ".*" is a regular expression that matches every event name, so the polls in the tests see all
  // events.
  ASSERT_EQ(wtxRegisterForEvent(h, ".*"), WTX_OK);
}

void Sim_Test::TearDown() {
  simtarget::reset();
  // Stays empty when mkdtemp failed in SetUp, and then there is nothing to remove.
  if (!temp_dir.empty())
    std::filesystem::remove_all(temp_dir);
}

std::string Sim_Test::example(const std::string &name) {
  return std::string(ORVO_EXAMPLES_DIR) + "/" + name;
}

std::string Sim_Test::write_file(const std::string &name,
                                 const std::string &text) {
  std::string path = temp_dir + "/" + name;
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // handed to a load.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

uint32_t Sim_Test::symbol(const std::string &name) {
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = name.c_str();
  WTX_SYMBOL *s = wtxSymFind(h, &request);
  EXPECT_NE(s, nullptr) << name;
  if (!s)
    return 0;
  uint32_t value = s->value;
  wtxResultFree(h, s);
  return value;
}

uint32_t Sim_Test::call(const std::string &routine,
                        std::vector<uint32_t> args) {
  // A recognisable value that is left in place when the call fails without writing a result.
  uint32_t result = 0xDEADBEEF;
  EXPECT_EQ(wtxDirectCall(h, symbol(routine), &result,
                          static_cast<uint32_t>(args.size()), args.data()),
            WTX_OK)
      << routine << ": " << wtxErrMsgGet(h);
  return result;
}

uint32_t Sim_Test::text(const std::string &s) {
  // The size counts the NUL, so the target sees a C string. An address of 0 means the allocation
  // failed.
  uint32_t address = wtxMemAlloc(h, 0, static_cast<uint32_t>(s.size() + 1));
  EXPECT_NE(address, 0u);
  EXPECT_EQ(wtxMemWrite(h, 0, s.c_str(), address,
                        static_cast<uint32_t>(s.size() + 1), 0),
            static_cast<int32_t>(s.size() + 1));
  return address;
}

uint32_t Sim_Test::read_word(uint32_t address) {
  uint8_t b[4] = {};
  EXPECT_EQ(wtxMemRead(h, 0, address, b, 4, 0), 4);
  // Target words are big-endian: the bytes 12 34 56 78 give 0x12345678.
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
         (uint32_t{b[2]} << 8) | b[3];
}

WTX_LD_M_RESULT *Sim_Test::load(const std::string &path) {
  WTX_LD_M_FILE_DESC desc{};
  desc.filename = path.c_str();
  desc.loadFlag = 6;
  return wtxObjModuleLoad(h, 0, &desc, 2);
}

int32_t Sim_Test::setup_console() {
  int32_t channel = wtxVioChanGet(h);
  EXPECT_GE(channel, 0);
  // Opens the channel's /vio device path on the target. An all-ones descriptor means the open
  // failed. Descriptors 0, 1 and 2 are then all set to it.
  uint32_t fd = call("open", {text("/vio/" + std::to_string(channel)), 2, 0});
  EXPECT_NE(fd, 0xFFFFFFFFu);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(call("ioGlobalStdSet", {i, fd}), 0u);
  return channel;
}

uint32_t Sim_Test::create(const std::string &entry,
                          const std::vector<std::string> &args) {
  // Each argument text is copied to target memory first. words keeps their addresses alive until
  // wtxContextCreate has read desc.args.
  std::vector<uint32_t> words;
  for (const std::string &a : args)
    words.push_back(text(a));
  WTX_CONTEXT_DESC desc{};
  desc.contextType = WTX_CONTEXT_TASK;
  desc.name = "testTask";
  desc.priority = 100;
  desc.entry = symbol(entry);
  desc.numArgs = static_cast<uint32_t>(words.size());
  desc.args = words.data();
  uint32_t id = wtxContextCreate(h, &desc);
  EXPECT_NE(id, WTX_INVALID_CONTEXT_ID) << wtxErrMsgGet(h);
  WTX_CONTEXT context{WTX_CONTEXT_TASK, id, 0};
  // Registered here so that the task's end is reported as a CTX_EXIT event that next_event and
  // wait_for can see.
  EXPECT_EQ(wtxContextExitNotifyAdd(h, &context), WTX_OK);
  return id;
}

STATUS Sim_Test::resume(uint32_t task) {
  WTX_CONTEXT context{WTX_CONTEXT_TASK, task, 0};
  return wtxContextResume(h, &context);
}

Event Sim_Test::next_event(int max_polls) {
  for (int i = 0; i < max_polls; ++i) {
    WTX_EVENT_DESC *e = wtxEventGet(h);
    EXPECT_NE(e, nullptr) << wtxErrMsgGet(h);
    // A null poll result ends the wait at once with an empty Event.
    if (!e)
      return {};
    Event result{e->event,
                 std::string(reinterpret_cast<const char *>(e->addlData),
                             e->addlDataLen)};
    EXPECT_EQ(wtxResultFree(h, e), WTX_OK);
    // An empty event text is the idle answer of a poll, so polling goes on.
    if (!result.text.empty())
      return result;
  }
  ADD_FAILURE() << "no event after " << max_polls << " polls";
  return {};
}

Event Sim_Test::wait_for(const std::string &prefix, std::string *output,
                         int max_polls) {
  for (int i = 0; i < max_polls; ++i) {
    // Each round waits for one non-empty event and may use up to max_polls polls of its own.
    Event e = next_event(max_polls);
    if (e.text.starts_with(prefix))
      return e;
    if (output && e.text.starts_with("VIO_WRITE"))
      *output += e.data;
    // An empty event means next_event already gave up, so waiting longer is pointless.
    if (e.text.empty())
      break;
  }
  ADD_FAILURE() << "no " << prefix << " event";
  return {};
}

} // namespace simtarget_test
