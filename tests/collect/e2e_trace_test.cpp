// Tracing end to end: the trace switch turns the example's tracing on from
// the image's own symbols, the program logs its events, and the dump writes
// them oldest first behind the overflow marker.
#include "e2e_fixture.h"

namespace {

using namespace collect_test;

using Trace_E2e_Test = Collect_E2e_Test;

std::vector<uint8_t> event_record(uint8_t number) {
  std::vector<uint8_t> record(40, 0);
  record[0] = 1;
  record[1] = number;
  return record;
}

TEST_F(Trace_E2e_Test,
       TheSwitchTurnsTracingOnAndTheDumpWritesTheEventsOldestFirst) {
  Run_Options.Auto_Trace = true;
  Run_Options.Trace_File_Name = "trace.log";
  ASSERT_EQ(0, download("traced"));
  Outcome o = run([] { Host_Trace::Start_Trace(image("traced")); });
  EXPECT_EQ("", o.output + o.raised);
  EXPECT_EQ(1, target_bytes("AUTO_TRACE", 1)[0]);

  run_to_exit("traced");
  Run_Options.Verbose = true;
  o = run([] { Host_Trace::Dump_Trace(); });
  EXPECT_EQ("Reading trace buffer: ..\n", o.output + o.raised);

  std::vector<uint8_t> expected(40, 0);
  expected[0] = 2;   // the run time's RUNTIME_EVENT
  expected[1] = 108; // TRACE_BUFFER_OVERFLOW
  for (uint8_t event : {3, 4, 5, 6}) {
    const std::vector<uint8_t> record = event_record(event);
    expected.insert(expected.end(), record.begin(), record.end());
  }
  EXPECT_EQ(expected, file_bytes("trace.log"));
}

TEST_F(Trace_E2e_Test, WithoutTheSwitchTheProgramLogsNothing) {
  ASSERT_EQ(0, download("traced"));
  Host_Trace::Start_Trace(image("traced")); // tracing not asked for
  EXPECT_EQ(0, target_bytes("AUTO_TRACE", 1)[0]);
  run_to_exit("traced");
  Run_Options.Verbose = true;
  const Outcome o = run([] { Host_Trace::Dump_Trace(); });
  EXPECT_EQ("Reading trace buffer: \nNo events logged\n", o.output + o.raised);
  EXPECT_FALSE(std::filesystem::exists("LOG_FILE"));
}

TEST_F(Trace_E2e_Test, AProgramNotLinkedForTracingGetsTheWarning) {
  Run_Options.Auto_Trace = true;
  ASSERT_EQ(0, download("hello"));
  const std::string hello = image("hello");
  const Outcome o = run([&] { Host_Trace::Start_Trace(hello); });
  EXPECT_EQ("Warning:\n"
            "You have the trace environment variable set (ORVO_TRACE or "
            "AUTOMATIC_TRACE) \n"
            "and the load module " +
                hello + " was not linked for tracing.\n",
            o.output + o.raised);
  EXPECT_FALSE(Run_Options.Auto_Trace);
}

} // namespace
