// Every served request kind through the built daemon: the reply kind, its
// status byte and the fields the daemon sets; then the kinds it does not
// serve and those that are no requests.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "debugger_peer.h"

namespace {

using namespace peer_test;

// A reply's status byte holds OK on success and ERR on refusal. No_Status marks reply kinds whose
// status byte the test neither compares nor clears.
constexpr uint8_t OK = 0;
constexpr uint8_t ERR = 0xFF;
constexpr int No_Status = -1;

// One request sent to the shared daemon, and what its reply must show: the reply's tag, the byte
// offset of its status byte (or No_Status), and the value expected there.
struct Kind_Case {
  const char *what;
  Debug_Message request;
  int32_t reply_tag;
  int status_at;
  uint8_t status;
  // Further checks of the reply, its status byte cleared.
  std::function<void(const Debug_Message &)> check = {};
  // A line the request makes the daemon write.
  std::string line = "";
};

// Everything after the reply's fields is zero up to the block's end.
void Expect_Zero_From(const Debug_Message &reply, std::size_t from) {
  // Checks nothing when from is at or past Block_Bytes. ASSERT_EQ stops at the first non-zero byte
  // and returns from this helper only, so the calling check goes on.
  for (std::size_t i = from; i < Block_Bytes; ++i)
    ASSERT_EQ(reply.Get(Byte_Field{i}), 0) << "byte " << i;
}

// The cases run in this order against one daemon, and several depend on it. The READ_MEM that
// expects "xyz" must follow the WRITE_MEM at 0x2100. The second REM_DATABRK gets ERR only because
// the first one already removed the SETDATABRK's break.
std::vector<Kind_Case> Served_Cases() {
  std::vector<Kind_Case> cases;
  // The reply echoes the address at 4 and the count at 8, puts the status at 12 and the data at
  // 13. So bytes 13 to 16 hold the four bytes read, and everything from 17 is zero.
  cases.push_back({"READ_MEM of the boot line pointer",
                   With_Words(17, {{4, 0x2000}, {8, 4}}), 18, 12, OK,
                   [](const Debug_Message &r) {
                     EXPECT_EQ(Word(r, 4), 0x2000);
                     EXPECT_EQ(Word(r, 8), 4);
                     const uint8_t expected[] = {0, 0, 0x21, 0};
                     EXPECT_EQ(std::memcmp(r.Data() + 13, expected, 4), 0);
                     Expect_Zero_From(r, 17);
                   }});
  // On a failed read, neither the address nor the count is echoed. The reply is zero from byte 4;
  // the ERR at byte 12 passes only because the loop clears the status byte first.
  cases.push_back({"READ_MEM of unmapped memory",
                   With_Words(17, {{4, 0x10}, {8, 4}}), 18, 12, ERR,
                   [](const Debug_Message &r) { Expect_Zero_From(r, 4 + 0); }});
  // Three counts outside the field: one just past it, a negative one, and the largest int32. All
  // three get ERR with nothing echoed.
  for (int32_t count : {497, -1, 0x7FFFFFFF})
    cases.push_back({"READ_MEM beyond the data field",
                     With_Words(17, {{4, 0x2000}, {8, count}}), 18, 12, ERR,
                     [](const Debug_Message &r) { Expect_Zero_From(r, 4); }});
  {
    // The data of a write starts at 12, one byte earlier than a read reply's data, and the write
    // reply's status is at 8.
    Debug_Message write = With_Words(19, {{4, 0x2100}, {8, 3}});
    std::memcpy(write.Data() + 12, "xyz", 3);
    cases.push_back({"WRITE_MEM", write, 20, 8, OK,
                     [](const Debug_Message &r) { Expect_Zero_From(r, 9); }});
    cases.push_back(
        {"READ_MEM of what was written", With_Words(17, {{4, 0x2100}, {8, 3}}),
         18, 12, OK, [](const Debug_Message &r) {
           EXPECT_EQ(
               std::string(reinterpret_cast<const char *>(r.Data()) + 13, 3),
               "xyz");
         }});
  }
  // A count of 497 is refused for writes, as it is for reads, but with no line written.
  cases.push_back({"WRITE_MEM beyond the data field",
                   With_Words(19, {{4, 0x2100}, {8, 497}}), 20, 8, ERR});
  // The daemon's line gives the address in decimal, so 0x10 appears as 16.
  cases.push_back({"WRITE_MEM of unmapped memory",
                   With_Words(19, {{4, 0x10}, {8, 4}}),
                   20,
                   8,
                   ERR,
                   {},
                   "=> error writing memory.  Addr:  16  count:  4\r\n"});
  {
    // The register number goes in the half word at 8 and comes back in the half word at 10. The
    // status is at 8, and the reply is zero from 176.
    Debug_Message read_reg = With_Words(13, {{4, 0}});
    read_reg.Set(Half_Field{8}, 7);
    cases.push_back({"READ_REG copies the register number", read_reg, 14, 8, OK,
                     [](const Debug_Message &r) {
                       EXPECT_EQ(r.Get(Half_Field{10}), 7);
                       Expect_Zero_From(r, 176);
                     }});
  }
  {
    // The floating register reply is laid out differently from READ_REG's: the status is at 4 and
    // the number, 45 here, comes back at 6.
    Debug_Message read_freg = With_Words(33, {{4, 0}});
    read_freg.Set(Half_Field{8}, 45);
    cases.push_back({"READ_FREG copies the register number", read_freg, 34, 4,
                     OK, [](const Debug_Message &r) {
                       EXPECT_EQ(r.Get(Half_Field{6}), 45);
                       Expect_Zero_From(r, 268);
                     }});
  }
  // The register number is the half word at 12. 256 is one past the range and -1 is one below it,
  // so both get ERR.
  for (int16_t number : {int16_t{256}, int16_t{-1}}) {
    Debug_Message write_reg = With_Words(15, {{4, 0}, {8, 1}});
    write_reg.Set(Half_Field{12}, number);
    cases.push_back({"WRITE_REG outside 0 .. 255", write_reg, 16, 8, ERR});
  }
  // The word at 8 holds the same bytes that the first READ_MEM case reads at 0x2000 (00 00 21 00),
  // taken as a word: 0x00210000.
  cases.push_back(
      {"SETBRK without a program returns the word it would replace",
       With_Words(9, {{4, 0x2000}}), 10, 12, ERR, [](const Debug_Message &r) {
         EXPECT_EQ(Word(r, 8), 0x00210000) << "raw target bytes 00 00 21 00";
         Expect_Zero_From(r, 13);
       }});
  cases.push_back(
      {"SETBRK at unmapped memory", With_Words(9, {{4, 0x10}}), 10, 12, ERR});
  cases.push_back({"REMBRK", With_Words(11, {{4, 0x2000}}), 12, 8, OK});
  cases.push_back({"SETDATABRK", With_Words(37, {{4, 0x2000}}), 38, 8, OK});
  // Tag 59 is answered with tag 12, REMBRK's reply. It is OK here because the SETDATABRK case just
  // before set a break.
  cases.push_back(
      {"REM_DATABRK is answered as REMBRK", With_Words(59, {}), 12, 8, OK});
  {
    Debug_Message write_freg = With_Words(35, {{4, 0}});
    write_freg.Set(Half_Field{8}, 41);
    cases.push_back({"WRITE_FREG", write_freg, 36, 4, OK});
  }
  cases.push_back({"WRITE_REGS", With_Words(49, {{4, 0}}), 50, 4, OK});
  cases.push_back({"WRITE_FREGS", With_Words(51, {{4, 0}}), 52, 4, OK});
  // Each refused kind gets ERR and a line that names the routine it would have called. Here the
  // word at 8 stays zero.
  cases.push_back({"READ_PREG is refused", With_Words(31, {}), 32, 12, ERR,
                   [](const Debug_Message &r) { EXPECT_EQ(Word(r, 8), 0); },
                   "daemon: illegal call to read_page_reg\n"});
  cases.push_back({"FILL_MEM is refused",
                   With_Words(39, {}),
                   40,
                   4,
                   ERR,
                   {},
                   "daemon: illegal call to fill_target_memory\n"});
  cases.push_back({"READ_TASK_INFO is refused", With_Words(53, {}), 54, 8, ERR,
                   [](const Debug_Message &r) { Expect_Zero_From(r, 9); },
                   "daemon: illegal call to read_task_info \n"});
  // The address is at 4, the length at 8 and the direction at 16. For memory without the fill
  // pattern the reply's word at 4 is 0.
  cases.push_back({"USAGE_CHECK of memory not marked",
                   With_Words(41, {{4, 0x2000}, {8, 16}}), 42, 8, OK,
                   [](const Debug_Message &r) { EXPECT_EQ(Word(r, 4), 0); }});
  cases.push_back({"USAGE_CHECK with a direction other than 0 or 1",
                   With_Words(41, {{4, 0x2000}, {8, 16}, {16, 2}}), 42, 8,
                   ERR});
  // The cap itself is allowed: the scan ends at the first byte that is not
  // the fill pattern.
  cases.push_back({"USAGE_CHECK at the cap",
                   With_Words(41, {{4, 0x2000}, {8, 16 * 1024 * 1024}}), 42, 8,
                   OK,
                   [](const Debug_Message &r) { EXPECT_EQ(Word(r, 4), 0); }});
  // 16 * 1024 * 1024 + 1 is 16777217, one byte above the cap that the previous case shows is
  // accepted.
  cases.push_back({"USAGE_CHECK above the cap",
                   With_Words(41, {{4, 0x2000}, {8, 16 * 1024 * 1024 + 1}}), 42,
                   8, ERR});
  // The file name is at 12 and the status at 20. The reply is zero from 4 once that status is
  // cleared.
  cases.push_back({"GET_RELOC_INFO of a file not loaded",
                   Request(43, 12, "nothing.zef"), 44, 20, ERR,
                   [](const Debug_Message &r) { Expect_Zero_From(r, 4); }});
  cases.push_back({"GET_RELOC_INFO with a negative word",
                   [] {
                     Debug_Message m = Request(43, 12, "x.zef");
                     m.Set(Word_Field{4}, -1);
                     return m;
                   }(),
                   44, 20, ERR});
  // The name goes at 4; the reply carries a non-zero address at 4 and the status at 8.
  cases.push_back({"GET_SYMBOL", Request(45, 4, "errnoGet"), 46, 8, OK,
                   [](const Debug_Message &r) { EXPECT_NE(Word(r, 4), 0); }});
  // 496 characters fill the field with no NUL after them, and the reply is ERR.
  cases.push_back({"GET_SYMBOL of a name without NUL takes 495 characters",
                   Request(45, 4, std::string(496, 'q')), 46, 8, ERR});
  // This reply has no status byte: it echoes the value at 4 and gives the symbol's name,
  // NUL-ended, from 12. On the simulated target 0x1000 is errnoGet.
  cases.push_back(
      {"GET_SYMBOL_FOR_VALUE", With_Words(84, {{4, 0x1000}}), 85, No_Status, OK,
       [](const Debug_Message &r) {
         EXPECT_EQ(static_cast<uint32_t>(Word(r, 4)), 0x1000u);
         EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.Data()) + 12),
                   "errnoGet");
       }});
  // Below every symbol, nothing is filled in at all: the reply is zero from 4, still with OK and
  // no status byte.
  cases.push_back({"GET_SYMBOL_FOR_VALUE below every symbol",
                   With_Words(84, {{4, 0x10}}), 85, No_Status, OK,
                   [](const Debug_Message &r) { Expect_Zero_From(r, 4); }});
  // Even though the status is ERR, the word at 8 is 1, which the message names PASS_NORMAL.
  cases.push_back({"PASSTHRU without transfer data",
                   Request(27, 4, "write_xrcov"), 28, 4, ERR,
                   [](const Debug_Message &r) {
                     EXPECT_EQ(Word(r, 8), 1) << "PASS_NORMAL";
                     Expect_Zero_From(r, 12);
                   },
                   "passthru command not recognized\n"});
  // The line prints the word as unsigned, so 4000000000 shows whole, although it is larger than
  // any int32.
  cases.push_back({"XIO with an address",
                   With_Words(29, {{4, 4000000000u}}),
                   30,
                   4,
                   OK,
                   {},
                   "XIO tesk_talk addr:  4000000000\n"});
  cases.push_back(
      {"XIO without an address", With_Words(29, {{4, -1}}), 30, 4, OK});
  // Now no data break is left, since the earlier REM_DATABRK removed it, so the same request gets
  // ERR.
  cases.push_back({"REM_DATABRK with none set is answered ERR as REMBRK",
                   With_Words(59, {}), 12, 8, ERR});
  cases.push_back({"DELETE_PROG of a file not loaded",
                   Request(47, 12, "nothing.zef"), 48, 4, ERR});
  cases.push_back({"TASK_SUSPEND of no task",
                   With_Words(68, {{4, 5}}),
                   69,
                   4,
                   ERR,
                   {},
                   "task suspend ERR\n"});
  cases.push_back({"TASK_RESUME of no task",
                   With_Words(70, {{4, 5}}),
                   71,
                   4,
                   ERR,
                   {},
                   "task resume ERR\n"});
  // DETACH of a missing tid 5 still answers OK, writing the line exactly as the daemon spells it.
  cases.push_back({"DETACH",
                   With_Words(82, {{4, 5}}),
                   83,
                   4,
                   OK,
                   {},
                   "No such tid 5exists\n"});
  cases.push_back({"GET_CURRENT_TASK", With_Words(78, {}), 79, No_Status, OK});
  cases.push_back(
      {"REG_ARG discarding all", With_Words(86, {{4, 1}, {8, 0}}), 87, 4, OK});
  {
    // The argument count is at 8, and the texts follow from 12, each ended by a NUL.
    Debug_Message two = With_Words(86, {{8, 2}});
    std::memcpy(two.Data() + 12, "a\0bc\0", 5);
    cases.push_back({"REG_ARG of two arguments", two, 87, 4, OK});
  }
  cases.push_back({"REG_ARG past ten arguments",
                   With_Words(86, {{8, 9}}),
                   87,
                   4,
                   ERR,
                   {},
                   "=> No more than 10 arguments allowed.\n"});
  // 496 'a's from offset 12 leave no NUL inside the block, so the request is refused.
  cases.push_back({"REG_ARG whose text runs past its field",
                   [] {
                     Debug_Message m = Request(86, 12, std::string(496, 'a'));
                     m.Set(Word_Field{8}, 1);
                     return m;
                   }(),
                   87, 4, ERR});
  cases.push_back({"PROCESS_START of an entry that is not there",
                   Request(76, 4, "no_such_entry"), 77, 4, ERR,
                   [](const Debug_Message &r) { Expect_Zero_From(r, 5); }});
  cases.push_back({"ATTACH to no task", Request(80, 8, "x.zef"), 81, 4, ERR});
  // With no name at all, the status at 20 is ERR and the rest of the reply from 4 is zero.
  cases.push_back({"LOAD_MEM of an empty name", Request(25), 26, 20, ERR,
                   [](const Debug_Message &r) { Expect_Zero_From(r, 4); }});
  {
    // With a first word of 1500, at least 1000, the message is sent back unchanged under the same
    // tag 57 and without a status byte. The test loop handles this tag apart from the others.
    Debug_Message motion = With_Words(57, {{4, 1500}, {8, 0x01020304}});
    cases.push_back({"ASYNCH_TARGET_MOTION of 1000 or more is copied", motion,
                     57, No_Status, OK, [](const Debug_Message &r) {
                       EXPECT_EQ(Word(r, 4), 1500);
                       EXPECT_EQ(Word(r, 8), 0x01020304);
                     }});
  }
  return cases;
}

// A single daemon serves every case in turn. output_before limits the search for a case's line to
// what that request produced.
TEST(ServedRequests, EachKindGetsItsReply) {
  Debugger_Peer peer({.Environment = {{"VXTARGET", "sim"}}});
  peer.Receive_Greeting();
  for (const Kind_Case &c : Served_Cases()) {
    SCOPED_TRACE(c.what);
    const std::size_t output_before = peer.Output().size();
    peer.Send(c.request);
    // After checking the copy, a READ_MEM is sent before the acknowledgement (58). That read must
    // go unanswered, and continue skips the usual reply handling. The read after the loop then
    // shows that serving resumed.
    if (c.reply_tag == 57) {
      // The copy waits for the debugger's acknowledgement; what comes before
      // it is dropped unanswered.
      const auto copy = peer.Receive();
      ASSERT_TRUE(copy);
      EXPECT_EQ(copy->Tag(), c.reply_tag);
      c.check(*copy);
      peer.Send(With_Words(17, {{4, 0x2000}, {8, 4}}));
      peer.Send(Request(58));
      continue;
    }
    const auto reply = peer.Receive();
    ASSERT_TRUE(reply) << peer.Output();
    EXPECT_EQ(reply->Tag(), c.reply_tag);
    // The checks work on this copy with the status cleared. For example, READ_MEM of unmapped
    // memory expects zeros from byte 4, which would fail on the 0xFF at byte 12.
    Debug_Message fields = *reply;
    if (c.status_at != No_Status) {
      const Byte_Field status{static_cast<std::size_t>(c.status_at)};
      EXPECT_EQ(reply->Get(status), c.status);
      fields.Set(status, 0);
    }
    if (c.check)
      c.check(fields);
    if (!c.line.empty()) {
      EXPECT_TRUE(peer.Wait_For_Output(c.line, 2s, output_before));
    }
  }
  // This is the only request after the acknowledgement of tag 57; its reply of tag 18 shows the
  // daemon is serving again.
  peer.Send(With_Words(17, {{4, 0x2000}, {8, 4}}));
  const auto after_ack = peer.Receive();
  ASSERT_TRUE(after_ack) << "serving goes on after the acknowledgement";
  EXPECT_EQ(after_ack->Tag(), 18);
  // Closing the request channel is the normal end: exit 0, with no reply pending.
  peer.Close_Requests();
  EXPECT_EQ(peer.Wait_Exit(), 0);
  EXPECT_TRUE(peer.Replies_End());
}

} // namespace

namespace {

// Starts the daemon on the simulated target, the channel descriptors given
// non-blocking, and takes its greeting.
struct Greeted_Peer {
  // The greeting is taken before any test sends, so the first reply a test receives is the answer
  // to its own request.
  explicit Greeted_Peer(std::vector<int> nonblocking_channel = {})
      : peer({.Environment = {{"VXTARGET", "sim"}},
              .Nonblocking_Channel = std::move(nonblocking_channel)}) {
    peer.Receive_Greeting();
  }
  Debugger_Peer peer;
};

// Each kind gets a fresh daemon, since an unhandled request ends the exchange: the daemon exits
// with 0, sends no reply, and the report line is the last of its output.
TEST(UnservedRequests, EndTheExchangeWithTheirLineAndNoReply) {
  const std::pair<int32_t, const char *> kinds[] = {
      {1, "DMSG_HI_MOM"},
      {22, "DMSG_CALL"},
      {60, "DMSG_CHANGE_EXOTIC_BRK"},
      {62, "DMSG_SET_TASK_START_END_BRK"},
      {64, "DMSG_CONNECT_PROC"},
      {66, "DMSG_DISCONNECT_PROC"},
      {72, "DMSG_TASK_DEBUG_STATUS"},
      {74, "DMSG_SET_CURRENT_TASK"},
      {88, "DMSG_HARDWARE_RESET"},
      {90, "DMSG_REALTIME_READ_MEM"},
      {92, "DMSG_REALTIME_WRITE_MEM"},
      {94, "DMSG_REALTIME_SETBRK"},
      {96, "DMSG_REALTIME_REMBRK"},
      {98, "DMSG_REALTIME_PASSTHRU"},
      {100, "DMSG_REALTIME_DETACH"},
      {102, "DMSG_GO_ALL_CPUS"},
      {103, "DMSG_READ_SINGLE_REG"},
      {106, "DMSG_READ_REGS128"},
  };
  for (const auto &[tag, name] : kinds) {
    SCOPED_TRACE(name);
    Greeted_Peer greeted;
    greeted.peer.Send(Request(tag));
    EXPECT_EQ(greeted.peer.Wait_Exit(), 0);
    EXPECT_TRUE(greeted.peer.Replies_End());
    const std::string output = greeted.peer.Output();
    const std::string line =
        std::string("\n\n[DAEMON] currently unhandled request: ") + name +
        " (request size:  512\n";
    EXPECT_EQ(output.substr(output.size() - line.size()), line) << output;
  }
}

// After a served request, which writes no line of its own, the unhandled
// request's line still comes after an empty line of its own: the output is
// the start-up's lines, the handshake's empty line, then the report's empty
// line and the report.
TEST(UnservedRequests, TheirLineFollowsAnEmptyLineAfterAServedRequest) {
  // Receiving the read's reply before sending tag 22 makes sure the served request has finished
  // before the report is written.
  Greeted_Peer greeted;
  Debugger_Peer &peer = greeted.peer;
  peer.Send(With_Words(17, {{4, 0x2000}, {8, 4}}));
  const auto read = peer.Receive();
  ASSERT_TRUE(read) << peer.Output();
  EXPECT_EQ(read->Tag(), 18);
  peer.Send(Request(22));
  EXPECT_EQ(peer.Wait_Exit(), 0);
  EXPECT_TRUE(peer.Replies_End());
  EXPECT_EQ(peer.Output(),
            "\nthis is brelix!\n\ninitialized ok\n\n"
            "\n[DAEMON] currently unhandled request: DMSG_CALL (request size:  "
            "512\n");
}

// The first six tags are reply or notification kinds, which the daemon names on a line ended by
// '\r'. Tags 2, -7 and 109 end the exchange with nothing after the handshake's empty line.
TEST(UnservedRequests, KindsThatAreNoRequestsEndTheExchangeSilentlyOrNamed) {
  const std::pair<int32_t, const char *> kinds[] = {
      {4, "[internal] no msg to ack: DMSG_SIGNAL\r"},
      {21, "[internal] no msg to ack: DMSG_EXIT\r"},
      {58, "[internal] no msg to ack: DMSG_ASYNCH_ACK_FROM_DEB\r"},
      {105, "[internal] no msg to ack: DMSG_SINGLE_REG128_ACK\r"},
      {108, "[internal] no msg to ack: DMSG_TEMPLATE\r"},
      {18, "[internal] no msg to ack: DMSG_READ_MEM_ACK\r"},
      {2, ""},
      {-7, ""},
      {109, ""},
  };
  for (const auto &[tag, line] : kinds) {
    SCOPED_TRACE(tag);
    Greeted_Peer greeted;
    greeted.peer.Send(Request(tag));
    EXPECT_EQ(greeted.peer.Wait_Exit(), 0);
    EXPECT_TRUE(greeted.peer.Replies_End());
    const std::string output = greeted.peer.Output();
    const std::string expected = std::string("initialized ok\n\n") + line;
    EXPECT_EQ(output.substr(output.size() - expected.size()), expected);
  }
}

// Closing the input with no request sent ends the daemon with 0 and no reply.
TEST(UnservedRequests, TheEndOfInputEndsTheExchange) {
  Greeted_Peer greeted;
  greeted.peer.Close_Requests();
  EXPECT_EQ(greeted.peer.Wait_Exit(), 0);
  EXPECT_TRUE(greeted.peer.Replies_End());
}

// A request written in pieces, with pauses between them, is read as one
// request, whether descriptor 8 blocks or not; the next one follows it.
TEST(ServedRequests, ARequestInPiecesIsReadAsOne) {
  // Runs twice, first with every descriptor blocking and then with 8 non-blocking. The GET_SYMBOL
  // request that follows shows no piece of the first request was left to be read as the start of
  // the next.
  for (const std::vector<int> &nonblocking : {std::vector<int>{}, {8}}) {
    SCOPED_TRACE(nonblocking.size());
    Greeted_Peer greeted(nonblocking);
    Debugger_Peer &peer = greeted.peer;
    peer.Send_In_Pieces(With_Words(17, {{4, 0x2000}, {8, 4}}), 100, 40ms);
    const auto read = peer.Receive();
    ASSERT_TRUE(read) << peer.Output();
    EXPECT_EQ(read->Tag(), 18);
    EXPECT_EQ(read->Get(Byte_Field{12}), OK);
    EXPECT_EQ(Word(*read, 4), 0x2000);
    peer.Send(Request(45, 4, "errnoGet"));
    const auto symbol = peer.Receive();
    ASSERT_TRUE(symbol) << peer.Output();
    EXPECT_EQ(symbol->Tag(), 46);
    EXPECT_EQ(symbol->Get(Byte_Field{8}), OK);
    peer.Close_Requests();
    EXPECT_EQ(peer.Wait_Exit(), 0);
    EXPECT_EQ(peer.Errors(), "");
  }
}

// A debugger with a non-blocking descriptor 9 sends 200 requests before it
// reads any reply: the replies the pipe cannot hold wait until it reads, and
// all of them come, in order.
TEST(ServedRequests, RepliesWaitForADebuggerThatReadsLate) {
  // First, one reply per name is taken in lock-step to serve as the reference for the flood below.
  Greeted_Peer greeted({9});
  Debugger_Peer &peer = greeted.peer;
  const std::vector<std::string> names = {"errnoGet", "strlen",  "open",
                                          "close",    "hostAdd", "no_such"};
  std::vector<Debug_Message> expected;
  for (const std::string &name : names) {
    peer.Send(Request(45, 4, name));
    const auto reply = peer.Receive();
    ASSERT_TRUE(reply);
    expected.push_back(*reply);
  }
  // Neighbouring names must give different addresses, so a reply that arrives out of order fails
  // the block comparison below.
  for (std::size_t i = 0; i + 1 < names.size(); ++i)
    EXPECT_NE(Word(expected[i], 4), Word(expected[i + 1], 4)) << names[i];

  // All 200 requests are sent before any reply is read, and reply i must match the reference for
  // name i % 6, byte for byte.
  constexpr std::size_t Requests = 200;
  for (std::size_t i = 0; i < Requests; ++i)
    peer.Send(Request(45, 4, names[i % names.size()]));
  for (std::size_t i = 0; i < Requests; ++i) {
    const auto reply = peer.Receive();
    ASSERT_TRUE(reply) << "reply " << i << " of " << Requests << "\n"
                       << peer.Output();
    ASSERT_EQ(std::memcmp(reply->Data(), expected[i % names.size()].Data(),
                          Block_Bytes),
              0)
        << "reply " << i;
  }
  peer.Close_Requests();
  EXPECT_EQ(peer.Wait_Exit(), 0);
  EXPECT_TRUE(peer.Replies_End());
  // No "unix.write" report may appear, which shows that filling the reply pipe produced no write
  // error.
  EXPECT_EQ(peer.Output().find("unix.write"), std::string::npos)
      << peer.Output();
}

// RESET gets tag 56 with zeros from 4. Afterwards a read of 0x2000, which succeeds in the other
// tests, gets ERR.
TEST(ServedRequests, ResetDetachesAndServingGoesOn) {
  Greeted_Peer greeted;
  Debugger_Peer &peer = greeted.peer;
  peer.Send(Request(55));
  const auto reset = peer.Receive();
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->Tag(), 56);
  Expect_Zero_From(*reset, 4);
  peer.Send(With_Words(17, {{4, 0x2000}, {8, 4}}));
  const auto read = peer.Receive();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Get(Byte_Field{12}), ERR)
      << "the target is no longer attached";
  peer.Close_Requests();
  EXPECT_EQ(peer.Wait_Exit(), 0);
}

// Tag 5 with no program loaded gets no reply; the daemon just exits with 0.
TEST(ServedRequests, AKillWithoutAProgramEndsTheExchangeAtOnce) {
  Greeted_Peer greeted;
  greeted.peer.Send(Request(5));
  EXPECT_EQ(greeted.peer.Wait_Exit(), 0);
  EXPECT_TRUE(greeted.peer.Replies_End());
}

// 999 is below 1000, and the message is still echoed. Once the acknowledgement 58 is sent, the
// daemon answers nothing until the target stops.
TEST(ServedRequests, AnEchoedAsynchronousMessageHandsTheTargetToTheMainFlow) {
  Greeted_Peer greeted;
  Debugger_Peer &peer = greeted.peer;
  peer.Send(With_Words(57, {{4, 999}, {8, 77}}));
  const auto echo = peer.Receive();
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->Tag(), 57);
  EXPECT_EQ(Word(*echo, 4), 999);
  EXPECT_EQ(Word(*echo, 8), 77);
  peer.Send(Request(58));
  // The main flow waits for the target; a Ctrl-C stops that wait.
  std::this_thread::sleep_for(100ms);
  peer.Interrupt();
  const auto stop = peer.Receive();
  ASSERT_TRUE(stop);
  // The stop comes as tag 4 with 3 in the word at 12. The kill (5) that follows then ends the
  // exchange.
  EXPECT_EQ(stop->Tag(), 4);
  EXPECT_EQ(Word(*stop, 12), 3) << "a user-interrupt stop";
  peer.Send(Request(5));
  EXPECT_EQ(peer.Wait_Exit(), 0);
}

} // namespace
