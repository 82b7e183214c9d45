// The target's standard descriptors redirected to a virtual I/O channel,
// and put back at quit.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>

#include "client_fixture.h"

namespace {

using client_test::calls_named;
using client_test::Client_Test;
using Strings = std::vector<std::string>;

// The value of a symbol, asked of the target server through the handle.
std::optional<uint32_t> symbol_value(HWTX handle, const char *name) {
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = name;
  WTX_SYMBOL *found = wtxSymFind(handle, &request);
  if (found == nullptr)
    return std::nullopt;
  const uint32_t value = found->value;
  wtxResultFree(handle, found);
  return value;
}

// Another tool attached to the same target server, as a second debugger or
// a shell would be. It takes a virtual channel of its own, and reads what
// its channel holds as a program of its own would: a routine that opens the
// channel's device and reads one line, ended by the end-of-input byte that
// the tool writes after whatever came before.
class Other_Tool {
public:
  Other_Tool() {
    if (wtxInitialize(&handle_) != WTX_OK ||
        wtxToolAttach(handle_, "sim", "otherTool") != WTX_OK)
      throw std::runtime_error("the other tool cannot attach");
  }
  ~Other_Tool() {
    wtxToolDetach(handle_);
    wtxTerminate(handle_);
  }
  Other_Tool(const Other_Tool &) = delete;
  Other_Tool &operator=(const Other_Tool &) = delete;

  int32_t take_channel() { return wtxVioChanGet(handle_); }

  std::string read_line(int32_t channel) {
    const std::string module = (directory_.path() / "reader.omf").string();
    std::ofstream(module) << "section text\n"
                             "other_tool_read:\n"
                             "        la      r3, other_tool_path\n"
                             "        li      r4, 2\n"
                             "        li      r5, 0\n"
                             "        call    open\n"
                             "        la      r4, other_tool_line\n"
                             "        li      r5, 128\n"
                             "        read\n"
                             "        ret\n"
                             "section data\n"
                             "other_tool_path: string \"/vio/"
                          << channel
                          << "\"\n"
                             "other_tool_line: space 128\n"
                             "extern open\n";
    simtarget::apply_description("load-module \"" + module +
                                 "\" as \"reader\"");
    const char end_of_input = 0x04;
    if (wtxVioWrite(handle_, channel, &end_of_input, 1) != 1)
      throw std::runtime_error("the other tool cannot write its channel");
    uint32_t count = 0;
    if (wtxDirectCall(handle_, symbol("other_tool_read"), &count, 0, nullptr) !=
        WTX_OK)
      throw std::runtime_error("the other tool's read failed");
    std::string line(count, '\0');
    if (count > 0 && wtxMemRead(handle_, 0, symbol("other_tool_line"),
                                line.data(), count, 0) != int32_t(count))
      throw std::runtime_error("the other tool cannot read its line");
    return line;
  }

private:
  uint32_t symbol(const char *name) {
    if (const std::optional<uint32_t> value = symbol_value(handle_, name))
      return *value;
    throw std::runtime_error(std::string("no symbol ") + name);
  }

  HWTX handle_ = nullptr;
  test_support::Scoped_Work_Directory directory_;
};

class Vio_Test : public Client_Test {
protected:
  void attach_vio_afresh(const std::string &directives) {
    attach_afresh(directives);
    learn_routine_names();
  }
  void SetUp() override {
    Client_Test::SetUp();
    learn_routine_names();
  }
  // Remembers the routines' addresses, straight from the target server
  // (the client's own lookups are under test).
  void learn_routine_names() {
    names.clear();
    for (const char *routine :
         {"ioGlobalStdGet", "ioGlobalStdSet", "open", "close", "errnoGet"})
      if (const std::optional<uint32_t> value =
              symbol_value(Vw_Target::wtx_handle, routine))
        names[std::to_string(*value)] = routine;
    simtarget::clear_call_log();
  }
  // The direct calls of the call log, as "routine [arguments]"; with a
  // routine named, only the calls of that one.
  Strings routine_calls_made(const std::string &only = "") {
    Strings calls;
    for (const std::string &line : calls_named("wtxDirectCall")) {
      // "wtxDirectCall ENTRY COUNT [ARGS]"
      const std::size_t entry_end = line.find(' ', 14);
      const std::string entry = line.substr(14, entry_end - 14);
      const std::string arguments = line.substr(line.find('['));
      const std::string name = names.count(entry) ? names[entry] : entry;
      if (only.empty() || only == name)
        calls.push_back(name + " " + arguments);
    }
    return calls;
  }
  std::map<std::string, std::string> names;
  std::string setup() {
    simtarget::clear_call_log();
    client_test::capture_output();
    Vw_Target::setup_vio();
    return client_test::captured_output();
  }
  // The target address at which the device path was written.
  std::string path_address() {
    const Strings writes = calls_named("wtxMemWrite");
    if (writes.empty())
      return "?";
    const std::string &line = writes.back();
    const std::size_t after = line.find("> ") + 2;
    return line.substr(after, line.find(' ', after) - after);
  }
};

TEST_F(Vio_Test, ConsoleIsRedirectedToTheChannelsDevice) {
  struct Case {
    int32_t first_channel;
    const char *path_bytes;
  };
  const Case cases[] = {
      {3, "<2f 76 69 6f 2f 33 00>"},
      {7, "<2f 76 69 6f 2f 37 00>"},
      {10, "<2f 76 69 6f 2f 31 30 00>"},
      {123, "<2f 76 69 6f 2f 31 32 33 00>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.first_channel);
    attach_vio_afresh("vio-first-channel " + std::to_string(c.first_channel));
    EXPECT_EQ("", setup());
    EXPECT_TRUE(Vw_Target::vio_ready);
    EXPECT_EQ(c.first_channel, Vw_Target::vio_channel);
    EXPECT_EQ(3, Vw_Target::vio_fd);
    const Strings writes = calls_named("wtxMemWrite");
    ASSERT_EQ(1u, writes.size());
    EXPECT_NE(std::string::npos, writes[0].find(c.path_bytes));
    EXPECT_EQ((Strings{"open [" + path_address() + " 2 0]",
                       "ioGlobalStdGet [0]", "ioGlobalStdGet [1]",
                       "ioGlobalStdGet [2]", "ioGlobalStdSet [0 3]",
                       "ioGlobalStdSet [1 3]", "ioGlobalStdSet [2 3]"}),
              routine_calls_made());
  }
}

TEST_F(Vio_Test, SetUpOnceAcrossDownloadsAndReleasedAtQuit) {
  client_test::capture_output();
  ASSERT_EQ(0, download("hello.omf"));
  ASSERT_EQ(0, download("hello.omf"));
  client_test::captured_output();
  EXPECT_EQ(1u, calls_named("wtxVioChanGet").size());

  simtarget::clear_call_log();
  EXPECT_EQ(0, Vw_Target::vw_quit());
  EXPECT_EQ((Strings{"ioGlobalStdSet [0 0]", "ioGlobalStdSet [1 1]",
                     "ioGlobalStdSet [2 2]", "close [3]"}),
            routine_calls_made());
  EXPECT_EQ(Strings{"wtxVioChanRelease 3"}, calls_named("wtxVioChanRelease"));
  const Strings log = simtarget::call_log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ((Strings{"wtxToolDetach", "wtxTerminate"}),
            Strings(log.end() - 2, log.end()));

  // A download over a later connection sets the console up again.
  ASSERT_EQ(0, Vw_Target::vw_initialize("sim"));
  client_test::capture_output();
  ASSERT_EQ(0, download("hello.omf"));
  client_test::captured_output();
  EXPECT_EQ(1u, calls_named("wtxVioChanGet").size());
  EXPECT_TRUE(Vw_Target::vio_ready);
}

TEST_F(Vio_Test, WithoutCloseTheDescriptorsStayRedirected) {
  setup();
  simtarget::apply_description("missing-routine close");
  simtarget::clear_call_log();
  Vw_Target::vw_quit();
  EXPECT_TRUE(calls_named("wtxDirectCall").empty());
  EXPECT_EQ(Strings{"wtxVioChanRelease 3"}, calls_named("wtxVioChanRelease"));
}

// An open that gives -1 still redirects, and says so; the set-up has then
// not redirected the console and is undone whole.
TEST_F(Vio_Test, AFailedOpenStillRedirectsAndSaysSo) {
  simtarget::apply_description("routine-result open -1\nerrno 9");
  EXPECT_EQ("Orvo daemon: error opening VIO channel 3, errno = 9\n"
            "Orvo daemon: Can't redirect std-out, errno = 9\n",
            setup());
  EXPECT_FALSE(Vw_Target::vio_ready);
  EXPECT_EQ(-1, Vw_Target::vio_fd);
  EXPECT_EQ(
      (Strings{"ioGlobalStdSet [0 4294967295]", "ioGlobalStdSet [1 4294967295]",
               "ioGlobalStdSet [2 4294967295]", "ioGlobalStdSet [0 0]",
               "ioGlobalStdSet [1 1]", "ioGlobalStdSet [2 2]"}),
      routine_calls_made("ioGlobalStdSet"));
  EXPECT_TRUE(routine_calls_made("close").empty());
  EXPECT_EQ(Strings{"wtxVioChanRelease 3"}, calls_named("wtxVioChanRelease"));
}

TEST_F(Vio_Test, FailedDescriptorCallsAreReported) {
  struct Case {
    const char *directive;
    const char *output;
    bool redirected;
  };
  const Case cases[] = {
      {"routine-result ioGlobalStdGet -1",
       "Orvo daemon: Can't get std-in, errno = 5\n", true},
      {"routine-result ioGlobalStdSet -1",
       "Orvo daemon: Can't redirect std-in, errno = 5\n"
       "Orvo daemon: Can't redirect std-out, errno = 5\n",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive);
    attach_vio_afresh(std::string(c.directive) + "\nerrno 5");
    EXPECT_EQ(c.output, setup());
    EXPECT_EQ(c.redirected, Vw_Target::vio_ready);
  }
}

// A set-up whose redirection failed once is undone: the descriptors go
// back, the channel's descriptor is closed and the channel released. The
// next set-up makes it again from the channel on, and what is put back at
// the end is what the first try found.
TEST_F(Vio_Test, ARedirectionThatFailedIsMadeAgainAtTheNextSetUp) {
  // The sixth direct call of the set-up: the redirection of std-out.
  simtarget::apply_description("fail-call wtxDirectCall 1 after 5");
  EXPECT_EQ("Orvo daemon: Can't redirect std-out, errno = 0\n", setup());
  EXPECT_FALSE(Vw_Target::vio_ready);
  EXPECT_EQ(
      (Strings{"open [" + path_address() + " 2 0]", "ioGlobalStdGet [0]",
               "ioGlobalStdGet [1]", "ioGlobalStdGet [2]",
               "ioGlobalStdSet [0 3]", "ioGlobalStdSet [1 3]", "errnoGet []",
               "ioGlobalStdSet [2 3]", "ioGlobalStdSet [0 0]",
               "ioGlobalStdSet [1 1]", "ioGlobalStdSet [2 2]", "close [3]"}),
      routine_calls_made());
  EXPECT_EQ(Strings{"wtxVioChanRelease 3"}, calls_named("wtxVioChanRelease"));

  EXPECT_EQ("", setup());
  EXPECT_TRUE(Vw_Target::vio_ready);
  EXPECT_EQ(1u, calls_named("wtxVioChanGet").size());
  EXPECT_EQ(
      (Strings{"open [" + path_address() + " 2 0]", "ioGlobalStdSet [0 3]",
               "ioGlobalStdSet [1 3]", "ioGlobalStdSet [2 3]"}),
      routine_calls_made());

  simtarget::clear_call_log();
  EXPECT_EQ(0, Vw_Target::vw_quit());
  EXPECT_EQ((Strings{"ioGlobalStdSet [0 0]", "ioGlobalStdSet [1 1]",
                     "ioGlobalStdSet [2 2]", "close [3]"}),
            routine_calls_made());
}

TEST_F(Vio_Test, ASetUpThatCannotOpenTheStreamIsTriedAgainLater) {
  struct Case {
    const char *directive;
    bool channel_taken;
  };
  const Case cases[] = {
      {"missing-routine ioGlobalStdSet", false},
      {"missing-routine ioGlobalStdGet", false},
      {"missing-routine open", false},
      {"fail-call wtxVioChanGet 1", true},
      {"fail-call wtxMemWrite 1", true},
      {"routine-fails open", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive);
    attach_vio_afresh(c.directive);
    EXPECT_EQ("Orvo daemon: Failed to open Virtual I/0 stream\n", setup());
    EXPECT_FALSE(Vw_Target::vio_ready);
    EXPECT_EQ(c.channel_taken ? 1u : 0u, calls_named("wtxVioChanGet").size());
    // No descriptor was touched.
    for (const std::string &call : routine_calls_made())
      EXPECT_EQ(std::string::npos, call.find("ioGlobalStd")) << call;
    // The next set-up tries again.
    setup();
    EXPECT_EQ(c.channel_taken ? 1u : 0u, calls_named("wtxVioChanGet").size());
  }
}

// Typed input goes only to the channel the console was redirected to. A
// set-up that failed holds no channel: the one it had is released (or it
// never had one), and the target server hands it to the next tool that
// asks, whose program must not read what this user types.
TEST_F(Vio_Test, InputWithoutAConsoleReachesNoOtherToolsChannel) {
  const std::string lost =
      "Orvo daemon: Error in call to wtxVioWrite---short write.";
  struct Case {
    const char *name;
    const char *directive;
    // What the other tool's channel, the client's own when the set-up
    // succeeded, holds then.
    const char *read;
  };
  const Case cases[] = {
      {"console set up", "", "typed line\n"},
      {"std-out redirect refused", "fail-call wtxDirectCall 1 after 5", ""},
      {"open refused", "routine-fails open", ""},
      {"no channel had", "fail-call wtxVioChanGet 1", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    attach_vio_afresh(c.directive);
    setup();
    const bool set_up = *c.read != '\0';
    ASSERT_EQ(set_up, Vw_Target::vio_ready);
    Other_Tool other;
    const int32_t channel =
        set_up ? Vw_Target::vio_channel : other.take_channel();
    ASSERT_EQ(channel, 3) << "the channel the client had, or would have had";

    simtarget::clear_call_log();
    client_test::capture_output();
    EXPECT_EQ(Vw_Target::vw_send_input("typed line\n"), 0);
    EXPECT_EQ(client_test::captured_output(), set_up ? "" : lost);
    EXPECT_EQ(calls_named("wtxVioWrite").size(), set_up ? 1u : 0u);
    EXPECT_EQ(other.read_line(channel), c.read);
  }
}

} // namespace
