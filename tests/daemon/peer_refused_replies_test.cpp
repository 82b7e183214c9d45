// Refused requests through the built daemon: each reply is compared whole
// with what it may hold (its tag, its defaults, its status byte, the fields
// the request gives, the values the target gave, zero everywhere else), right
// after a request of the same kind that brought non-zero values, so that a
// value the handler did not set would show up as a leftover.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "debugger_peer.h"
#include "tests/support/scoped_work_directory.h"

namespace {

using namespace peer_test;

constexpr uint8_t OK = 0;
constexpr uint8_t ERR = 0xFF;
constexpr int No_Status = -1;

// A task id the simulated target never gives (its ids are 0x00E1xxxx).
constexpr int32_t Unknown_Task = 0x00F00040;
constexpr int16_t Register_Number = 7;
constexpr int16_t Float_Register_Number = 42;
// Where the session puts bytes that the usage check counts.
constexpr int32_t Marked_Memory = 0x2400;
constexpr std::size_t Marked_Bytes = 16;

Debug_Message With_Text(Debug_Message request, std::size_t offset,
                        const std::string &text) {
  std::memcpy(request.Data() + offset, text.data(), text.size());
  return request;
}

// A request for one register of a task (DMSG_READ_REG, DMSG_READ_FREG,
// DMSG_WRITE_FREG): the task, then the register number.
Debug_Message Register_Request(int32_t tag, int32_t task, int16_t number) {
  Debug_Message request = With_Words(tag, {{4, task}});
  request.Set(Half_Field{8}, number);
  return request;
}

Debug_Message Reloc_Info_Request(const std::string &file, int32_t f4,
                                 int32_t f8) {
  return With_Text(With_Words(43, {{4, f4}, {8, f8}}), 12, file);
}

Debug_Message Attach_Request(int32_t task, const std::string &file) {
  return With_Text(With_Words(80, {{4, task}}), 8, file);
}

Debug_Message Usage_Check_Request(int32_t count, int32_t downward) {
  return With_Words(41, {{4, Marked_Memory}, {8, count}, {16, downward}});
}

bool Any_Non_Zero(const Debug_Message &m, Area_Field area) {
  for (const uint8_t byte : m.Get(area))
    if (byte != 0)
      return true;
  return false;
}

// Every byte of the block that differs from the expected one.
std::string Differences(const Debug_Message &reply,
                        const Debug_Message &expected) {
  std::string text;
  for (std::size_t i = 0; i < Block_Bytes; ++i) {
    const unsigned got = reply.Data()[i];
    const unsigned want = expected.Data()[i];
    if (got == want)
      continue;
    char line[64];
    std::snprintf(line, sizeof line, "byte %zu: 0x%02x, expected 0x%02x\n", i,
                  got, want);
    text += line;
  }
  return text;
}

struct Refusal_Case {
  const char *what;
  // A request of the same kind that succeeds, and where its reply holds
  // non-zero values; none for the kinds that are always refused.
  std::optional<Debug_Message> earlier;
  std::vector<Area_Field> earlier_values;
  // Requests served between the two (to clear the stored entry name, to
  // release the target), with their reply kinds.
  std::vector<std::pair<Debug_Message, int32_t>> between;
  Debug_Message refused;
  int32_t reply_tag;
  int status_at;
  uint8_t status;
  // The reply's fields besides its tag and status byte, given the earlier
  // reply; everything else is zero.
  std::function<void(Debug_Message &, const Debug_Message &)> fields = {};
  // A piece of a line the refused request makes the daemon write.
  std::string line = "";
};

// The rows in the order the session serves them: the program's reloads and
// restarts and the target's release come last.
std::vector<Refusal_Case> Refusal_Cases(int32_t task, int32_t main,
                                        uint32_t word_at_0x2002) {
  const Debug_Message read_reg = Register_Request(13, 0, Register_Number);
  const Debug_Message read_freg =
      Register_Request(33, 0, Float_Register_Number);
  const Debug_Message read_mem = With_Words(17, {{4, 0x2000}, {8, 4}});
  const Debug_Message set_at_main = With_Words(9, {{4, main}});
  const Debug_Message reloc_of_hello = Reloc_Info_Request("hello.zef", 0, 0);
  const Debug_Message attach = Attach_Request(task, "transfer.zef");
  const Debug_Message usage = Usage_Check_Request(32, 0);
  // The register number goes back where each reply kind has it.
  const auto number_at = [](std::size_t at, int16_t number) {
    return [at, number](Debug_Message &m, const Debug_Message &) {
      m.Set(Half_Field{at}, number);
    };
  };

  std::vector<Refusal_Case> cases;
  cases.push_back({"GET_SYMBOL of an unknown name",
                   Request(45, 4, "errnoGet"),
                   {{4, 4}},
                   {},
                   Request(45, 4, "no_such_symbol"),
                   46,
                   8,
                   ERR});
  cases.push_back({"GET_SYMBOL_FOR_VALUE below every symbol",
                   With_Words(84, {{4, 0x1000}}),
                   {{4, 4}, {8, 4}, {12, 8}},
                   {},
                   With_Words(84, {{4, 0x10}}),
                   85,
                   No_Status,
                   OK});
  cases.push_back({"GET_RELOC_INFO of a file not loaded",
                   reloc_of_hello,
                   {{4, 4}, {8, 4}},
                   {},
                   Reloc_Info_Request("nothing.zef", 0, 0),
                   44,
                   20,
                   ERR});
  for (const auto &[f4, f8] : {std::pair{-1, 0}, std::pair{0, -1}})
    cases.push_back({"GET_RELOC_INFO of a loaded file with a negative word",
                     reloc_of_hello,
                     {{4, 4}, {8, 4}},
                     {},
                     Reloc_Info_Request("hello.zef", f4, f8),
                     44,
                     20,
                     ERR});
  cases.push_back({"READ_TASK_INFO is always refused",
                   std::nullopt,
                   {},
                   {},
                   With_Words(53, {{4, 1}, {8, 2}, {12, 3}}),
                   54,
                   8,
                   ERR});
  cases.push_back({"READ_PREG is always refused",
                   std::nullopt,
                   {},
                   {},
                   With_Words(31, {{4, 1}, {8, 2}, {12, 3}}),
                   32,
                   12,
                   ERR});
  cases.push_back({"PASSTHRU keeps its default kind",
                   std::nullopt,
                   {},
                   {},
                   Request(27, 4, "no_such_command"),
                   28,
                   4,
                   ERR,
                   [](Debug_Message &m, const Debug_Message &) {
                     m.Set(Word_Field{8}, 1);
                   }});
  // The client answers a task the target does not know with zero registers
  // and OK, after its error line for the general registers.
  cases.push_back({"READ_REG of a task the target does not know",
                   read_reg,
                   {{12, 164}},
                   {},
                   Register_Request(13, Unknown_Task, Register_Number),
                   14,
                   8,
                   OK,
                   number_at(10, Register_Number),
                   "Orvo daemon: Error reading regs (wtxRegsGet)."});
  cases.push_back({"READ_FREG of a task the target does not know",
                   read_freg,
                   {{8, 260}},
                   {},
                   Register_Request(33, Unknown_Task, Float_Register_Number),
                   34,
                   4,
                   OK,
                   number_at(6, Float_Register_Number)});
  cases.push_back({"READ_MEM of unmapped memory",
                   read_mem,
                   {{4, 4}, {8, 4}, {13, 4}},
                   {},
                   With_Words(17, {{4, 0x10}, {8, 4}}),
                   18,
                   12,
                   ERR});
  cases.push_back({"READ_MEM beyond the data field",
                   read_mem,
                   {{4, 4}, {8, 4}, {13, 4}},
                   {},
                   With_Words(17, {{4, 0x2000}, {8, 497}}),
                   18,
                   12,
                   ERR});
  cases.push_back({"SETBRK at unmapped memory",
                   set_at_main,
                   {{8, 4}},
                   {},
                   With_Words(9, {{4, 0x10}}),
                   10,
                   12,
                   ERR});
  // The word is read before the target refuses the unaligned address.
  cases.push_back({"SETBRK at an unaligned address gives the word there",
                   set_at_main,
                   {{8, 4}},
                   {},
                   With_Words(9, {{4, 0x2002}}),
                   10,
                   12,
                   ERR,
                   [word_at_0x2002](Debug_Message &m, const Debug_Message &) {
                     std::memcpy(m.Data() + 8, &word_at_0x2002, 4);
                   }});
  cases.push_back({"USAGE_CHECK with a direction other than 0 or 1",
                   usage,
                   {{4, 4}},
                   {},
                   Usage_Check_Request(32, 2),
                   42,
                   8,
                   ERR});
  cases.push_back({"USAGE_CHECK above the cap",
                   usage,
                   {{4, 4}},
                   {},
                   Usage_Check_Request(16 * 1024 * 1024 + 1, 0),
                   42,
                   8,
                   ERR});
  // The module's segment bases are found before the task is: a refused
  // attach still gives them, and neither task nor reserved word.
  cases.push_back({"ATTACH to no task of a loaded module",
                   attach,
                   {{8, 4}, {16, 4}, {20, 4}, {24, 4}},
                   {},
                   Attach_Request(5, "transfer.zef"),
                   81,
                   4,
                   ERR,
                   [](Debug_Message &m, const Debug_Message &earlier) {
                     for (const std::size_t base : {16, 20, 24})
                       m.Set(Word_Field{base}, Word(earlier, base));
                   }});
  cases.push_back({"ATTACH to no task of a module not loaded",
                   attach,
                   {{8, 4}, {16, 4}, {20, 4}, {24, 4}},
                   {},
                   Attach_Request(5, "nothing.zef"),
                   81,
                   4,
                   ERR});
  cases.push_back({"PROCESS_START of an entry that is not there",
                   Request(76, 4, "__start"),
                   {{8, 4}},
                   {{With_Words(86, {{4, 1}}), 87}},
                   Request(76, 4, "no_such_entry"),
                   77,
                   4,
                   ERR});
  // The program started last runs to the breakpoint at main, then to its
  // end. A go after that is refused, and answered with where the ended task
  // stands: its registers cannot be read, so neither pc nor instruction.
  cases.push_back({"DO_GO of a program that has ended",
                   Request(8),
                   {{4, 4}, {12, 4}, {44, 4}},
                   {{Request(8), 4}},
                   Request(8),
                   4,
                   No_Status,
                   OK,
                   {},
                   "Orvo daemon: Error reading regs (wtxRegsGet)."});
  cases.push_back({"LOAD_MEM of a file that is not there",
                   Request(25, 4, Example("hello.zef")),
                   {{4, 4}, {16, 4}},
                   {},
                   Request(25, 4, "missing.zef"),
                   26,
                   20,
                   ERR});
  // Without a connection the client gives no registers at all. The first
  // program's task is still there to read before: the load and the starts
  // since then left it as it was.
  const Debug_Message read_first_reg =
      Register_Request(13, task, Register_Number);
  const Debug_Message read_first_freg =
      Register_Request(33, task, Float_Register_Number);
  cases.push_back({"READ_REG once the target is released",
                   read_first_reg,
                   {{12, 164}},
                   {{Request(55), 56}},
                   read_first_reg,
                   14,
                   8,
                   ERR,
                   number_at(10, Register_Number)});
  cases.push_back({"READ_FREG once the target is released",
                   std::nullopt,
                   {},
                   {},
                   read_first_freg,
                   34,
                   4,
                   ERR,
                   number_at(6, Float_Register_Number)});
  return cases;
}

TEST(RefusedReplies, HoldNothingButWhatTheRequestTheTargetOrTheDesignGave) {
  test_support::Scoped_Work_Directory directory;
  const std::string path = directory.path().string();
  Debugger_Peer peer(
      {.Environment = {{"VXTARGET", "sim"},
                       {"SIMTARGET_CONFIG",
                        Description_File(path, {"load-module \"" +
                                                Example("transfer.omf") +
                                                "\" as \"transfer.out\""})}},
       .Directory = path,
       .Program = ZENTHA_FOR_TESTS_PATH});
  peer.Receive_Greeting();
  ASSERT_TRUE(Load_And_Start(peer, Example("hello.zef"))) << peer.Output();

  const int32_t task = Word(peer.Ask(Request(78), 79), 4);
  ASSERT_NE(task, 0);
  const Debug_Message main = peer.Ask(Request(45, 4, "main"), 46);
  ASSERT_EQ(main.Get(Byte_Field{8}), OK);
  const Debug_Message at_0x2002 =
      peer.Ask(With_Words(17, {{4, 0x2002}, {8, 4}}), 18);
  ASSERT_EQ(at_0x2002.Get(Byte_Field{12}), OK);
  uint32_t word_at_0x2002 = 0;
  std::memcpy(&word_at_0x2002, at_0x2002.Data() + 13, 4);
  ASSERT_NE(word_at_0x2002, 0u);
  // A floating register of the program's task that is not zero, and bytes
  // that the usage check counts.
  Debug_Message write_freg = Register_Request(35, 0, Float_Register_Number);
  write_freg.Data()[10] = 0x3F;
  write_freg.Data()[11] = 0xF0;
  ASSERT_EQ(peer.Ask(write_freg, 36).Get(Byte_Field{4}), OK);
  Debug_Message marks =
      With_Words(19, {{4, Marked_Memory}, {8, int32_t{Marked_Bytes}}});
  std::memset(marks.Data() + 12, 0xEE, Marked_Bytes);
  ASSERT_EQ(peer.Ask(marks, 20).Get(Byte_Field{8}), OK);

  for (const Refusal_Case &c :
       Refusal_Cases(task, Word(main, 4), word_at_0x2002)) {
    SCOPED_TRACE(c.what);
    Debug_Message earlier;
    if (c.earlier) {
      earlier = peer.Ask(*c.earlier, c.reply_tag);
      if (c.status_at != No_Status) {
        EXPECT_EQ(
            earlier.Get(Byte_Field{static_cast<std::size_t>(c.status_at)}), OK);
      }
      for (const Area_Field &area : c.earlier_values)
        EXPECT_TRUE(Any_Non_Zero(earlier, area))
            << "the earlier reply has no value at byte " << area.Offset;
    }
    for (const auto &[request, reply_tag] : c.between)
      peer.Ask(request, reply_tag);

    const std::size_t output_before = peer.Output().size();
    const Debug_Message reply = peer.Ask(c.refused, c.reply_tag);
    Debug_Message expected = Request(c.reply_tag);
    if (c.status_at != No_Status)
      expected.Set(Byte_Field{static_cast<std::size_t>(c.status_at)}, c.status);
    if (c.fields)
      c.fields(expected, earlier);
    EXPECT_EQ(Differences(reply, expected), "");
    if (!c.line.empty()) {
      // The line may have been written for an earlier request as well, and
      // the reply may come before it.
      EXPECT_TRUE(peer.Wait_For_Output(c.line, 2s, output_before))
          << peer.Output().substr(output_before);
    }
  }
  peer.Close_Requests();
  EXPECT_EQ(peer.Wait_Exit(), 0);
}

} // namespace
