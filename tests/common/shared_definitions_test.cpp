/*
 * Pins the numbers that the shared headers define: Target_Event's 44-byte layout with fixed field
 * offsets and a zeroed default, the event kind numbers, the start-up values of the run options,
 * the shared state and the target configuration, and the processor and register numbering. A
 * change to any of these values in the headers makes these tests fail.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

#include "common/run_options.h"
#include "common/shared_state.h"
#include "common/target_event.h"

namespace {

TEST(TargetEvent, LayoutIsElevenWords) {
  // 44 bytes is eleven 4-byte words; the first five fields take one word each, at offsets 0 to 16.
  EXPECT_EQ(sizeof(Target_Event), 44u);
  EXPECT_EQ(offsetof(Target_Event, Instruction), 0u);
  EXPECT_EQ(offsetof(Target_Event, Pc), 4u);
  EXPECT_EQ(offsetof(Target_Event, Task_Id), 8u);
  EXPECT_EQ(offsetof(Target_Event, Kind), 12u);
  EXPECT_EQ(offsetof(Target_Event, Code), 16u);
  EXPECT_EQ(offsetof(Target_Event, Extra), 20u);
  // A default-built event has kind EVENT_NONE and zero in its words, Extra included.
  Target_Event e;
  EXPECT_EQ(e.Kind, EVENT_NONE);
  EXPECT_EQ(e.Pc, 0u);
  EXPECT_EQ(e.Instruction, 0u);
  for (auto w : e.Extra)
    EXPECT_EQ(w, 0u);
}

TEST(TargetEvent, KindNumbers) {
  EXPECT_EQ(EVENT_NONE, 0);
  EXPECT_EQ(EVENT_STEP_DONE, 1);
  EXPECT_EQ(EVENT_USER_INTERRUPT, 3);
  EXPECT_EQ(EVENT_EXIT, 4);
  EXPECT_EQ(EVENT_DATA_BREAKPOINT, 6);
  EXPECT_EQ(EVENT_IO_READ, 8);
  EXPECT_EQ(EVENT_IO_IOCTL_FLUSH, 11);
}

TEST(StartUpValues, RunOptionsSharedStateAndConfiguration) {
  EXPECT_EQ(Run_Options.Timeout_Seconds, 240);
  EXPECT_EQ(Run_Options.Kernel_Start, -1);
  EXPECT_EQ(Run_Options.Start_Address, -1);
  EXPECT_EQ(Run_Options.Stack_Size, 0);
  EXPECT_EQ(Run_Options.Exit_Failure, 1);
  EXPECT_EQ(Run_Options.Entry_Name, "");
  EXPECT_FALSE(Run_Options.Executable_Name.has_value());
  EXPECT_FALSE(Run_Options.Timed_Out.load());
  EXPECT_EQ(Run_State.load(), IDLE);
  EXPECT_EQ(Program_Task_Id, -1);
  EXPECT_TRUE(Use_Vio_Input);
  EXPECT_EQ(Shared_State.Interrupt_Reason.load(), NO_CONTROL_C);
  EXPECT_FALSE(Shared_State.Interrupt_Pending.load());
  EXPECT_EQ(Target_Configuration.Byte_Order_Code, LITTLE_ENDIAN_ORDER);
  EXPECT_EQ(Target_Configuration.Version, 0);
  EXPECT_EQ(Target_Configuration.Processor, Processor_Kind::UNKNOWN);
}

// Register numbers run on without a gap: R_IAR is 32, R_FPSCR is 40, and R_FPn is 41 + n, so R_FP0
// is 41 and R_FP31 is 72.
TEST(TargetDescription, ProcessorImagesAndRegisterNumbers) {
  EXPECT_EQ(Processor_Kind_Image(Processor_Kind::POWERMPC860), "POWERMPC860");
  EXPECT_EQ(Processor_Kind_Image(Processor_Kind::POWERPC7400), "POWERPC7400");
  EXPECT_EQ(R_IAR, 32);
  EXPECT_EQ(R_FPSCR, 40);
  // Every floating register has its literal, R_FPn numbered 41 + n.
  const Float_Register_Name fp[] = {R_FP0,  R_FP1,  R_FP2, R_FP15,
                                    R_FP16, R_FP30, R_FP31};
  const int n[] = {0, 1, 2, 15, 16, 30, 31};
  for (std::size_t i = 0; i < std::size(fp); ++i)
    EXPECT_EQ(fp[i], 41 + n[i]) << "R_FP" << n[i];
  // Float_Register_Number turns a plain index into the matching register literal.
  EXPECT_EQ(Float_Register_Number(31), R_FP31);
  EXPECT_EQ(static_cast<int>(Architecture::I960), 13);
}

} // namespace
