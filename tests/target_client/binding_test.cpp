// The binding: which calls leave a line in the traffic log, and which line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "client_fixture.h"
#include "target_client/message_log.h"
#include "target_client/vw_binding.h"

namespace {

using client_test::Scoped_Work_Directory;
namespace B = Vw_Binding;

// Reads the whole traffic log from the working directory; a missing file reads as an empty string.
std::string log_text() {
  std::ifstream in("from_tdm.dat", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One binding with fixed arguments: the name shown by SCOPED_TRACE, the call, and the exact text
// it must append.
struct Binding_Case {
  const char *name;
  std::function<void()> call;
  const char *lines; // what the traffic log gains; "" for an untraced call
};

// Every binding, called without a connection so that no client function
// reaches the target.
std::vector<Binding_Case> every_binding() {
  // The lambdas capture nothing, so every out-pointer they hand over must name static storage; all
  // cases share these arrays and each call may overwrite them.
  static uint32_t w[8];
  static int32_t s[4];
  static uint8_t bytes[264];
  static std::string text;
  static Target_Event event;
  static const std::atomic<bool> pending{false};
  static const char *argv[] = {"main", "x", "a", "bc"};
  // Most traced calls log their name with "()"; vw_download adds a second line when it finishes,
  // and vw_process_start logs its last argument and then a line with its result, -1 without a
  // connection.
  return {
      {"vw_initialize", [] { B::vw_initialize(""); }, "vw_initialize()\n"},
      {"vw_quit", [] { B::vw_quit(); }, "vw_quit()\n"},
      {"vw_download",
       [] {
         // Each out-pointer gets its own word of w so that the outputs of one call do not overlap.
         B::vw_download("a.out", &w[0], &w[1], &w[2], &w[3], &w[4], &w[5],
                        &w[6]);
       },
       "vw_download()\nvw_download() finished\n"},
      {"vw_unload", [] { B::vw_unload("a.out"); }, "vw_unload()\n"},
      {"vw_get_reloc_info",
       [] { B::vw_get_reloc_info("a.out", &w[0], &w[1], &w[2], &w[3], &w[4]); },
       "vw_get_reloc_info()\n"},
      {"vw_read_target_memory",
       [] {
         // The shared word is set to 4 each time before it is handed over, since earlier cases may
         // have left another value in it.
         w[0] = 4;
         B::vw_read_target_memory(0x1000, &w[0], bytes);
       },
       "vw_read_target_memory()\n"},
      {"vw_write_target_memory",
       [] { B::vw_write_target_memory(0x1000, 4, bytes); },
       "vw_write_target_memory()\n"},
      {"vw_get_symbol", [] { B::vw_get_symbol("main", &w[0]); },
       "vw_get_symbol()\n"},
      {"vw_get_symbol_value",
       [] { B::vw_get_symbol_value(0x1000, &text, &w[0], &w[1]); },
       "vw_get_symbol_value()\n"},
      {"vw_process_start", [] { B::vw_process_start(4, argv, &s[0], 8192); },
       "vw_process_start(  8192 )\n => -1\n"},
      {"vw_attach",
       [] { B::vw_attach(5, "a.out", &s[0], &w[0], &w[1], &w[2], &w[3]); },
       "vw_attach()\n"},
      {"vw_step", [] { B::vw_step(0, 5); }, "vw_step()\n"},
      {"vw_continue", [] { B::vw_continue(0, 5); }, ""},
      {"vw_stop_program", [] { B::vw_stop_program(5); }, ""},
      {"vw_get_current_task", [] { B::vw_get_current_task(5, &s[0]); },
       "vw_get_current_task()\n"},
      {"vw_suspend_task", [] { B::vw_suspend_task(5); }, ""},
      {"vw_resume_task", [] { B::vw_resume_task(5); }, ""},
      {"vw_detach", [] { B::vw_detach(5); }, ""},
      {"vw_send_input", [] { B::vw_send_input("abc"); }, ""},
      {"vw_set_io_mode", [] { B::vw_set_io_mode(-1, 0, 5, 1); }, ""},
      {"vw_io_read", [] { B::vw_io_read(&s[0], &s[1], &s[2], 5); },
       "vw_io_read()\n"},
      {"vw_io_write", [] { B::vw_io_write(5); }, "vw_io_write()\n"},
      {"vw_io_flush", [] { B::vw_io_flush(&s[0], 5); }, "vw_io_flush()\n"},
      {"vw_get_port_no", [] { B::vw_get_port_no(5, &s[0]); },
       "vw_get_port_no()\n"},
      {"vw_connect_to_socket", [] { B::vw_connect_to_socket(7, &s[0]); },
       "vw_connect_to_socket()\n"},
      {"vw_free_memory", [] { B::vw_free_memory(0x1000); },
       "vw_free_memory()\n"},
      {"vw_wait_for_event", [] { B::vw_wait_for_event(&event, 5, &pending); },
       ""},
      {"vw_control_c_from_user", [] { B::vw_control_c_from_user(&event, 5); },
       "vw_control_c_from_user()\n"},
      {"vw_set_breakpoint", [] { B::vw_set_breakpoint(0x1000, 5, &w[0]); },
       "vw_set_breakpoint()\n"},
      {"vw_remove_breakpoint", [] { B::vw_remove_breakpoint(0x1000, 0, 5); },
       "vw_remove_breakpoint()\n"},
      {"vw_set_hw_breakpoint", [] { B::vw_set_hw_breakpoint(0x1000, 0, 0); },
       "vw_set_hw_breakpoint()\n"},
      {"vw_remove_hw_breakpoint", [] { B::vw_remove_hw_breakpoint(); },
       "vw_remove_hw_breakpoint()\n"},
      {"vw_read_target_registers",
       [] {
         // A separate 41-word block, since w holds only 8 words.
         static uint32_t block[41];
         B::vw_read_target_registers(5, block);
       },
       "vw_read_target_registers()\n"},
      {"vw_read_register", [] { B::vw_read_register(5, 32); },
       "vw_read_register()\n"},
      {"vw_write_target_register",
       [] { B::vw_write_target_register(32, 0, 5); },
       "vw_write_target_register()\n"},
      {"vw_read_fregs", [] { B::vw_read_fregs(bytes, 5); },
       "vw_read_fregs()\n"},
      {"vw_write_funit_reg", [] { B::vw_write_funit_reg(41, 0, bytes, 5); },
       "vw_write_funit_reg()\n"},
      {"vw_get_target_config", [] { B::vw_get_target_config(0); },
       "vw_get_target_config()\n"},
      {"vw_get_opcode", [] { B::vw_get_opcode(&w[0], bytes); },
       "vw_get_opcode()\n"},
      {"vw_call_routine", [] { B::vw_call_routine(0, 0, "r"); },
       "vw_call_routine()\n"},
      {"vw_verify_user", [] { B::vw_verify_user(1, 2, 3, 4); },
       "vw_verify_user()\n"},
      {"vw_get_start_address", [] { B::vw_get_start_address(&w[0]); },
       "vw_get_start_address()\n"},
      {"vw_verify_task", [] { B::vw_verify_task(5); }, ""},
  };
}

// Each test gets a fresh, empty working directory, so the log is written there and removed with
// it.
class Binding_Test : public client_test::Detached_Client_Test {
protected:
  Scoped_Work_Directory directory;
};

// Runs every binding in turn and checks the log text it adds, and that it made no call on the
// simulated target.
TEST_F(Binding_Test, EachTracedCallWritesItsLinesAndTheOthersNone) {
  // Both enabling and opening are needed for the traced calls to write into from_tdm.dat.
  Message_Log::Log_Enabled = true;
  Message_Log::Open_Log();
  client_test::capture_output();      // the failed attach's message
  testing::internal::CaptureStderr(); // vw_call_routine's line
  for (const Binding_Case &c : every_binding()) {
    SCOPED_TRACE(c.name);
    // The log is read before each case, so the case is checked for exactly the text it adds and
    // not for the running total.
    const std::string before = log_text();
    // Cleared per case, so the check below sees only this case's calls.
    simtarget::clear_call_log();
    c.call();
    EXPECT_EQ(before + c.lines, log_text());
    // Without a connection only the attach itself reaches the target server.
    if (std::string(c.name) != "vw_initialize") {
      EXPECT_EQ(std::vector<std::string>{}, simtarget::call_log());
    }
  }
  // The captured text is thrown away; taking it only ends the capture started above.
  testing::internal::GetCapturedStderr();
  client_test::captured_output();
}

// Runs every binding with logging enabled but Open_Log never called.
TEST_F(Binding_Test, NoLogWithoutOpenLog) {
  Message_Log::Log_Enabled = true; // enabled but never opened
  client_test::capture_output();
  testing::internal::CaptureStderr();
  for (const Binding_Case &c : every_binding())
    c.call();
  testing::internal::GetCapturedStderr();
  client_test::captured_output();
  // The working directory starts empty, so a from_tdm.dat here could only have been made by one of
  // the calls.
  EXPECT_FALSE(std::filesystem::exists("from_tdm.dat"));
}

TEST_F(Binding_Test, ResultsAndOutWordsPassThroughUnchanged) {
  // Initialized with "sim" this time, unlike the cases above, which pass "".
  ASSERT_EQ(0, B::vw_initialize("sim"));
  uint32_t value = 0x5A5A5A5A;
  // A failed lookup returns -1 and leaves the caller's pattern in value, so the binding writes
  // nothing to the out-word on failure.
  EXPECT_EQ(-1, B::vw_get_symbol("no_such_symbol_anywhere", &value));
  EXPECT_EQ(0x5A5A5A5Au, value);
  int32_t task = 0;
  // Set directly on Vw_Target, so the check shows that the binding hands this value back through
  // task unchanged.
  Vw_Target::current_task = 0x1f00;
  EXPECT_EQ(0, B::vw_get_current_task(0, &task));
  EXPECT_EQ(0x1f00, task);
  // The routine's result, 1 here, must come back as the binding's own result.
  EXPECT_EQ(1, B::vw_call_routine(0, 0, "routine"));
}

} // namespace
