// The whole life of a program on the simulated target, driven through the
// binding with the traffic log open: attach, download, start with two
// arguments, breakpoint, step, registers, data breakpoint, memory, console
// output, exit, stop, unload and quit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client_fixture.h"
#include "common/target_conversions.h"
#include "target_client/vw_binding.h"

namespace {

using client_test::calls_named;
using client_test::Detached_Client_Test;
using client_test::example_path;
using client_test::Scoped_Work_Directory;
namespace B = Vw_Binding;
using Target_Conversions::To_Host_Address;
using Target_Conversions::To_Target_Address;

class Program_Life_Test : public Detached_Client_Test {
protected:
  // Polls until the target reports something other than "nothing" or
  // "no event pending".
  Target_Event next_stop(int32_t task) {
    Target_Event event{};
    const std::atomic<bool> pending{false};
    for (int poll = 0; poll < 5000; ++poll) {
      B::vw_wait_for_event(&event, task, &pending);
      if (event.Kind != EVENT_NONE && event.Kind != EVENT_IO_READ)
        return event;
    }
    ADD_FAILURE() << "the target reported no stop";
    return event;
  }
  static std::string log_text() {
    std::ifstream in("from_tdm.dat", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  Scoped_Work_Directory directory;
};

TEST_F(Program_Life_Test, HelloFromDownloadToQuit) {
  Message_Log::Log_Enabled = true;
  Message_Log::Open_Log();
  client_test::capture_output();

  ASSERT_EQ(0, B::vw_initialize("sim"));

  // Download: the target's directory follows ours, the console is set up.
  const std::string hello = example_path("hello.omf");
  uint32_t unused[4] = {}, text = 0, data = 0, bss = 0;
  ASSERT_EQ(0, B::vw_download(hello.c_str(), &unused[0], &unused[1], &unused[2],
                              &text, &data, &bss, &unused[3]));
  EXPECT_EQ(0x00100000u, text);
  EXPECT_EQ(0x00108000u, data);
  EXPECT_EQ(directory.path().string(), simtarget::default_path());
  EXPECT_TRUE(Vw_Target::vio_ready);

  uint32_t main_address = 0, greetings = 0;
  ASSERT_EQ(0, B::vw_get_symbol("main", &main_address));
  ASSERT_EQ(0, Vw_Target::vw_get_symbol("greetings", &greetings));

  // Start with two arguments; the task waits until it is continued.
  const char *argv[] = {"main", "unused", "one", "two"};
  int32_t task = 0;
  ASSERT_EQ(0, B::vw_process_start(4, argv, &task, 8192));
  EXPECT_EQ(task, Vw_Target::main_task);
  const std::vector<std::string> creates = calls_named("wtxContextCreate");
  ASSERT_EQ(1u, creates.size());
  EXPECT_NE(std::string::npos, creates[0].find(":\"one\" "));
  EXPECT_NE(std::string::npos, creates[0].find(":\"two\"]"));

  // A breakpoint at main, and the data breakpoint on the counter word.
  uint32_t instruction = 0;
  ASSERT_EQ(0, B::vw_set_breakpoint(main_address, task, &instruction));
  EXPECT_EQ(0x022800u, To_Host_Address(instruction) >> 8); // la r5, ...
  ASSERT_EQ(0, B::vw_set_hw_breakpoint(greetings, 0, 0));

  // Continue: the task stops at main; the stopped task is the current one.
  ASSERT_EQ(0, B::vw_continue(0, task));
  Vw_Target::current_task = 0; // the stop must move it back
  Target_Event stop = next_stop(task);
  EXPECT_EQ(EVENT_STEP_DONE, stop.Kind);
  EXPECT_EQ(task, stop.Task_Id);
  EXPECT_EQ(20, stop.Code);
  EXPECT_EQ(task, Vw_Target::current_task);

  uint32_t block[41] = {};
  ASSERT_EQ(0, B::vw_read_target_registers(task, block));
  EXPECT_EQ(main_address, To_Host_Address(block[R_IAR]));

  // One step: over the 8-byte la.
  ASSERT_EQ(0, B::vw_step(0, task));
  stop = next_stop(task);
  EXPECT_EQ(EVENT_STEP_DONE, stop.Kind);
  EXPECT_EQ(main_address + 8,
            To_Host_Address(B::vw_read_register(task, R_IAR)));

  // Continue: the load of the counter stops at the data breakpoint.
  ASSERT_EQ(0, B::vw_continue(0, task));
  stop = next_stop(task);
  EXPECT_EQ(EVENT_DATA_BREAKPOINT, stop.Kind);
  EXPECT_EQ(60, stop.Code);
  EXPECT_EQ(task, stop.Task_Id);

  // Memory: the counter reads 0; set it to 41.
  uint32_t counter = 0xFFFFFFFF, length = 4;
  ASSERT_EQ(0, B::vw_read_target_memory(greetings, &length, &counter));
  EXPECT_EQ(0u, counter);
  const uint32_t forty_one = To_Target_Address(41);
  ASSERT_EQ(0, B::vw_write_target_memory(greetings, 4, &forty_one));

  // Moving the pc past the increment and its store: the counter stays 41
  // and the data breakpoint does not fire again.
  ASSERT_EQ(0, B::vw_write_target_register(
                   R_IAR, To_Target_Address(main_address + 32), task));
  EXPECT_EQ(main_address + 32,
            To_Host_Address(B::vw_read_register(task, R_IAR)));
  int32_t current = 0;
  ASSERT_EQ(0, B::vw_get_current_task(0, &current));
  EXPECT_EQ(task, current);

  // The rest runs: the greeting arrives on the console, then the exit.
  ASSERT_EQ(0, B::vw_continue(0, task));
  stop = next_stop(task);
  EXPECT_EQ(EVENT_EXIT, stop.Kind);
  length = 4;
  ASSERT_EQ(0, Vw_Target::vw_read_target_memory(greetings, &length, &counter));
  EXPECT_EQ(41u, To_Host_Address(counter));

  ASSERT_EQ(0, B::vw_stop_program(task));
  EXPECT_EQ(0, Vw_Target::hw_breakpoint_id);
  ASSERT_EQ(0, B::vw_unload(hello.c_str()));
  ASSERT_EQ(0, B::vw_quit());
  EXPECT_FALSE(Vw_Target::is_attached);

  EXPECT_EQ("Hello from the target\n", client_test::captured_output());
  EXPECT_EQ(1u, calls_named("wtxVioChanRelease").size());

  EXPECT_EQ("vw_initialize()\n"
            "vw_download()\n"
            "vw_download() finished\n"
            "vw_get_symbol()\n"
            "vw_process_start(  8192 )\n"
            " =>  0\n"
            "vw_set_breakpoint()\n"
            "vw_set_hw_breakpoint()\n"
            "vw_read_target_registers()\n"
            "vw_step()\n"
            "vw_read_register()\n"
            "vw_read_target_memory()\n"
            "vw_write_target_memory()\n"
            "vw_write_target_register()\n"
            "vw_read_register()\n"
            "vw_get_current_task()\n"
            "vw_unload()\n"
            "vw_quit()\n",
            log_text());
}

} // namespace
