// Replay mode: requests from "from_deb.dat", replies only traced; and the
// traffic log of "-p".
#include <gtest/gtest.h>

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
    Launch launch{.Arguments = {"-t"}, .Directory = directory.path().string()};
    if (with_target)
      launch.Environment["VXTARGET"] = "sim";
    if (!description.empty())
      launch.Environment["SIMTARGET_CONFIG"] =
          Description_File(directory.path().string(), description);
    peer = std::make_unique<Debugger_Peer>(launch);
    return *peer;
  }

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
  // Where main lies, from a session of its own.
  const std::vector<std::string> description{
      "load-module \"" + Example("hello.omf") + "\" as \"hello.omf\""};
  int32_t main = 0;
  {
    Launch launch{.Environment = {{"VXTARGET", "sim"}},
                  .Directory = directory.path().string()};
    launch.Environment["SIMTARGET_CONFIG"] =
        Description_File(directory.path().string(), description);
    Debugger_Peer lookup(launch);
    lookup.Receive_Greeting();
    lookup.Send(Request(45, 4, "main"));
    main = lookup.Receive()->Get(Word_Field{4});
  }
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
