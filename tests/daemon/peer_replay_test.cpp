// Replay mode: requests from "from_deb.dat", replies only traced; and the
// traffic log of "-p".
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "debugger_peer.h"
#include "tests/target_client/client_fixture.h"

namespace {

using namespace peer_test;

// One record of the replay file: the 3-byte length, then the first bytes of
// the request.
std::string Record(const Debug_Message &request, std::size_t length) {
  std::string record{static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)};
  record.append(reinterpret_cast<const char *>(request.Data()), length);
  return record;
}

Debug_Message With_Word(int32_t tag, std::size_t offset, int32_t value) {
  Debug_Message request = Request(tag);
  request.Set(Word_Field{offset}, value);
  return request;
}

class Replay : public testing::Test {
protected:
  // The daemon replaying the records, on the simulated target described by
  // the lines given (on no target when there are none).
  Debugger_Peer &Run(const std::string &records,
                     const std::vector<std::string> &description = {},
                     bool with_target = true) {
    std::ofstream(directory.path() / "from_deb.dat", std::ios::binary)
        << records;
    Launch launch{.Arguments = {"-t"},
                  .Directory = directory.path().string(),
                  .Ended_Input = input_ended,
                  .Program = program};
    if (with_target)
      launch.Environment["VXTARGET"] = "sim";
    if (!description.empty())
      launch.Environment["SIMTARGET_CONFIG"] =
          Description_File(directory.path().string(), description);
    peer = std::make_unique<Debugger_Peer>(launch);
    return *peer;
  }

  // Where the symbol lies once the module file is loaded, from a session of
  // its own.
  int32_t Address_Of(const std::string &symbol, const std::string &module) {
    Launch launch{.Environment = {{"VXTARGET", "sim"}},
                  .Directory = directory.path().string()};
    launch.Environment["SIMTARGET_CONFIG"] =
        Description_File(directory.path().string(), {Load_Line(module)});
    Debugger_Peer lookup(launch);
    lookup.Receive_Greeting();
    return lookup.Ask(Request(45, 4, symbol), 46).Get(Word_Field{4});
  }

  // The description line that loads the module file as another tool would.
  static std::string Load_Line(const std::string &module) {
    const std::string name = module.substr(module.rfind('/') + 1);
    return "load-module \"" + module + "\" as \"" + name + "\"";
  }

  // How Run starts the daemon: with its standard input at its end from the
  // start when input_ended is set (else open and never written), as the
  // program given.
  bool input_ended = false;
  std::string program = ZENTHA_PATH;

  client_test::Scoped_Work_Directory directory;
  std::unique_ptr<Debugger_Peer> peer;
};

constexpr const char *Greeting =
    "\nthis is brelix!\n\ninitialized ok\nput: DMSG_HI_MOM\n\n";

TEST_F(Replay, RequestsAreServedAndTracedAndNothingIsSent) {
  Debug_Message read = With_Word(17, 4, 0x2000);
  read.Set(Word_Field{8}, 4);
  Debugger_Peer &daemon =
      Run(Record(read, 12) + Record(With_Word(29, 4, 9), 8) +
          Record(Request(5), 12));
  EXPECT_EQ(daemon.Wait_Exit(), 0);
  EXPECT_EQ(daemon.Output(),
            std::string(Greeting) +
                "get: DMSG_READ_MEM\nput: DMSG_READ_MEM_ACK\n"
                "get: DMSG_XIO\nXIO tesk_talk addr:  9\nput: DMSG_XIO_ACK\n"
                "get: DMSG_KILL_PRCS\n");
  EXPECT_TRUE(daemon.Replies_End(1s));
}

TEST_F(Replay, ASecondGoIsReadOnlyAfterTheStopOfTheFirst) {
  const std::vector<std::string> description{Load_Line(Example("hello.omf"))};
  const int32_t main = Address_Of("main", Example("hello.omf"));
  Debugger_Peer &daemon =
      Run(Record(Request(76, 4, "__start"), 500) +
              Record(With_Word(9, 4, main), 16) + Record(Request(8), 16) +
              Record(Request(8), 16) + Record(Request(5), 12),
          description);
  EXPECT_EQ(daemon.Wait_Exit(), 0);
  EXPECT_EQ(daemon.Output(),
            std::string(Greeting) +
                "get: DMSG_PROCESS_START\nput: DMSG_PROCESS_START_ACK\n"
                "get: DMSG_SETBRK\nput: DMSG_SETBRK_ACK\n"
                "get: DMSG_DO_GO\nput: DMSG_SIGNAL\n"
                "get: DMSG_DO_GO\nput: DMSG_SIGNAL\n"
                "get: DMSG_KILL_PRCS\n");
}

// The end of a text too long to show whole in a failure.
std::string Tail(const std::string &text) {
  constexpr std::size_t Shown = 300;
  return text.size() <= Shown ? text : "..." + text.substr(text.size() - Shown);
}

// A replay has no debugger to lose, whatever its standard input: one at its
// end from the start (a script or a job that starts the daemon with nothing
// to type) is no debugger going away. The program runs on to its stop and its
// exit, and the rest of the file is served, exactly as with an input that is
// open. Each case passes one of the points where a go looks for the debugger
// while the program runs: runs_then_ends runs quietly, so that the target has
// nothing for the daemon again and again (its tasks run 2000 instructions
// between two polls); counter streams its output for longer than the wait's
// check interval (100 ms), so that the wait gives the main flow turns.
TEST_F(Replay, AStandardInputAtItsEndIsNoDebuggerGoing) {
  program = ZENTHA_FOR_TESTS_PATH; // its download pauses 50 ms, not 5 s
  const std::string runs_then_ends = Test_Program("runs_then_ends.omf");
  constexpr int32_t Loops = 20'000; // some 60000 instructions to `reached`
  Debug_Message write_loops =
      With_Word(19, 4, Address_Of("loops", runs_then_ends));
  write_loops.Set(Word_Field{8}, 4);
  for (std::size_t byte = 0; byte < 4; ++byte) // as the target holds it
    write_loops.Set(Byte_Field{12 + byte},
                    static_cast<uint8_t>(Loops >> (24 - 8 * byte)));
  const int32_t reached = Address_Of("reached", runs_then_ends);
  std::string counted;
  for (int number = 0; number < 100'000; ++number) {
    char line[8];
    std::snprintf(line, sizeof line, "%06d\n", number);
    counted += line;
  }
  const struct {
    const char *name;
    std::vector<std::string> description;
    std::string records;
    std::string output;
  } cases[] = {
      {"runs_then_ends: a quiet run to a breakpoint, then its exit",
       {Load_Line(runs_then_ends)},
       Record(write_loops, 16) + Record(Request(76, 4, "__start"), 500) +
           Record(With_Word(9, 4, reached), 16) + Record(Request(8), 16) +
           Record(Request(8), 16) + Record(Request(5), 12),
       "get: DMSG_WRITE_MEM\nput: DMSG_WRITE_MEM_ACK\n"
       "get: DMSG_PROCESS_START\nput: DMSG_PROCESS_START_ACK\n"
       "get: DMSG_SETBRK\nput: DMSG_SETBRK_ACK\n"
       "get: DMSG_DO_GO\nput: DMSG_SIGNAL\n"
       "get: DMSG_DO_GO\nput: DMSG_SIGNAL\n"
       "get: DMSG_KILL_PRCS\n"},
      {"counter, downloaded: a long stream of output to its exit",
       {},
       Record(Request(25, 4, Test_Program("counter.zef")), 500) +
           Record(Request(76, 4, "__start"), 500) + Record(Request(8), 16) +
           Record(Request(5), 12),
       "get: DMSG_LOAD_MEM\n\nput: DMSG_LOAD_MEM_ACK\n"
       "get: DMSG_PROCESS_START\nput: DMSG_PROCESS_START_ACK\n"
       "get: DMSG_DO_GO\n" +
           counted + "put: DMSG_SIGNAL\nget: DMSG_KILL_PRCS\n"},
  };
  for (const auto &c : cases)
    for (const bool ended : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (ended ? ", input at its end" : ", input open"));
      input_ended = ended;
      Debugger_Peer &daemon = Run(c.records, c.description);
      // counter's stream takes a while in the sanitizer build under load.
      EXPECT_EQ(daemon.Wait_Exit(120s), 0);
      const std::string output = daemon.Output();
      const std::string expected = Greeting + c.output;
      EXPECT_TRUE(output == expected) << output.size() << " bytes, ending\n"
                                      << Tail(output) << "\ninstead of "
                                      << expected.size() << " bytes, ending\n"
                                      << Tail(expected);
      EXPECT_EQ(daemon.Errors(), "");
    }
}

TEST_F(Replay, FailureEndsOfTheFile) {
  Debug_Message no_kind = Request(77777);
  const struct {
    std::string records;
    const char *error;
  } cases[] = {
      {"", "zentha: ended by REPLAY_FILE.END_ERROR\n"},
      {Record(Request(17), 3), "zentha: ended by REPLAY_FILE.DATA_ERROR\n"},
      {std::string("\0\2\23", 3) + std::string(531, '\0'),
       "zentha: ended by REPLAY_FILE.DATA_ERROR\n"},
      {Record(no_kind, 12), "zentha: ended by DEBUG_MESSAGES.INVALID_KIND\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    Debugger_Peer &daemon = Run(c.records);
    EXPECT_EQ(daemon.Wait_Exit(), 1);
    EXPECT_EQ(daemon.Output(), Greeting);
    EXPECT_EQ(daemon.Errors(), c.error);
  }
}

TEST_F(Replay, WithoutATargetTheHandshakeEndsTheDaemonBeforeAnyRead) {
  Debugger_Peer &daemon = Run("", {}, false);
  EXPECT_EQ(daemon.Wait_Exit(), 0);
  EXPECT_NE(daemon.Output().find("brelix exiting\nput: DMSG_HI_MOM\n\n"),
            std::string::npos);
}

TEST_F(Replay, AMissingFileEndsTheDaemonBeforeTheHandshake) {
  Launch launch{.Arguments = {"-t"},
                .Environment = {{"VXTARGET", "sim"}},
                .Directory = directory.path().string()};
  Debugger_Peer daemon(launch);
  EXPECT_EQ(daemon.Wait_Exit(), 1);
  EXPECT_EQ(daemon.Output(),
            "\nthis is brelix!\n\n\nCannot find 'from_deb.dat' [NAME_ERROR]\n");
  EXPECT_EQ(daemon.Errors(), "zentha: ended by REPLAY_FILE.NAME_ERROR\n");
}

TEST(TrafficLog, TheDaemonsTargetCallsAreLogged) {
  client_test::Scoped_Work_Directory directory;
  Debugger_Peer daemon({.Arguments = {"-p"},
                        .Environment = {{"VXTARGET", "sim"}},
                        .Directory = directory.path().string()});
  daemon.Receive_Greeting();
  Debug_Message read = Request(17);
  read.Set(Word_Field{4}, 0x2000);
  read.Set(Word_Field{8}, 4);
  daemon.Send(read);
  ASSERT_TRUE(daemon.Receive());
  daemon.Close_Requests();
  EXPECT_EQ(daemon.Wait_Exit(), 0);
  const std::string log =
      Read_File((directory.path() / "from_tdm.dat").string());
  EXPECT_NE(log.find("vw_initialize()\n"), std::string::npos) << log;
  EXPECT_NE(log.find("vw_read_target_memory()\n"), std::string::npos) << log;
}

} // namespace
