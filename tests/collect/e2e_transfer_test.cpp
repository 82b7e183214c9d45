// Product data end to end: a download writes numbers and a host file into
// the example program, which works on them; the upload reads its results
// back into host files.
#include "e2e_fixture.h"
#include "tests/support/open_descriptors.h"

namespace {

using namespace collect_test;
using test_support::open_descriptors;

using Transfer_E2e_Test = Collect_E2e_Test;

TEST_F(Transfer_E2e_Test, WriteAndReadListsMakeARoundTripThroughTheProgram) {
  const std::vector<uint8_t> input = pattern_bytes(1000);
  write_bytes("in.dat", input);
  // The WRITE list is pairs of a symbol and a value. "1_000" is 1000 and the based literal
  // "16#2A#" is 42. INPUT_DATA names a host file whose bytes are written into the target.
  environment.set("ORVO_PRODUCT_EXE_WRITE",
                  "ITERATIONS:1_000:MODE:16#2A#:INPUT_DATA:in.dat");
  // The READ list pairs each target symbol with the host file it is uploaded into.
  environment.set("ORVO_PRODUCT_EXE_READ",
                  "OUTPUT_DATA:out.dat:RESULT:result.dat");

  // Counting descriptors before and after shows that the download closes every file it opened.
  const std::size_t descriptors = open_descriptors();
  Outcome o = run([this] { EXPECT_EQ(0, download("transfer")); });
  EXPECT_EQ(descriptors, open_descriptors());
  EXPECT_EQ("", o.raised);
  // Each line gives a symbol's first and last address in hex, both inclusive. INPUT_DATA runs from
  // 1D8044 to 1D842B, which is 1000 bytes. The three section-start words are written after the
  // list.
  EXPECT_EQ("downloading ITERATIONS  1D8024 . .   1D8027\n"
            "downloading MODE  1D8030 . .   1D8030\n"
            "downloading INPUT_DATA  1D8044 . .   1D842B\n"
            "downloading __TEXT_START__  1D8018 . .   1D801B\n"
            "downloading __DATA_START__  1D801C . .   1D801F\n"
            "downloading __BSS_START__  1D8020 . .   1D8023\n",
            o.output);
  EXPECT_TRUE(Shared_State.Exe_Data_Written);
  EXPECT_EQ(0x001D0000u, target_word("__TEXT_START__"));
  EXPECT_EQ(0x001D8000u, target_word("__DATA_START__"));
  EXPECT_EQ(0x001DC000u, target_word("__BSS_START__"));
  // Each written symbol's __SIZE companion receives its byte count: 4 for the word, 1000 for the
  // file.
  EXPECT_EQ(4u, target_word("ITERATIONS__SIZE"));
  EXPECT_EQ(1000u, target_word("INPUT_DATA__SIZE"));
  // The dry run of the READ list has created the files, empty.
  EXPECT_TRUE(file_bytes("out.dat").empty());
  EXPECT_TRUE(file_bytes("result.dat").empty());

  run_to_exit("transfer");
  const std::size_t running = open_descriptors();
  o = run([] { Target_Cmds::Finish(); });
  EXPECT_EQ(running, open_descriptors());
  // OUTPUT_DATA spans 1DC00C..1DC3F3, which is 1000 bytes, and RESULT spans one word.
  EXPECT_EQ("uploading OUTPUT_DATA  1DC00C . .   1DC3F3\n"
            "uploading RESULT  1DC008 . .   1DC00B\n",
            o.output + o.raised);
  EXPECT_EQ(input, file_bytes("out.dat"));
  // The big-endian word 0x412 is 1042.
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x04, 0x12}), // 1000 + 42
            file_bytes("result.dat"));
}

TEST_F(Transfer_E2e_Test,
       AFatalTransferErrorStopsTheDownloadBeforeAnythingIsWritten) {
  // MODE is one byte, so 256 cannot fit.
  environment.set("ORVO_PRODUCT_EXE_WRITE", "ITERATIONS:7:MODE:256");
  const Outcome o = run([this] { download("transfer"); });
  EXPECT_EQ("error (Coverage):  Value ( 256) will not fit in  1 bytes.\n",
            o.output);
  EXPECT_EQ("EXIT_DAEMON_QUIETLY", o.raised);
  // ITERATIONS is still zero, so the list was checked in full before the first write.
  EXPECT_EQ(0u, target_word("ITERATIONS"));
  EXPECT_FALSE(Shared_State.Exe_Data_Written);

  // The debugger's pass-through is refused while no data was written.
  int32_t kind = 0;
  const Outcome refused = run([&] {
    // The command string is 12 bytes long and includes its trailing NUL.
    EXPECT_EQ(-1, Target_Cmds::Passthru(std::string("write_xrcov\0", 12), kind,
                                        false));
  });
  EXPECT_EQ("passthru command not recognized\n", refused.output);
}

} // namespace
