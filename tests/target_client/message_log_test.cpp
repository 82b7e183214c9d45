// The traffic log "from_tdm.dat": when it is created, what its lines hold,
// and the two failures of opening it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "client_fixture.h"
#include "common/d_env.h"
#include "target_client/message_log.h"

namespace {

using client_test::Scoped_Work_Directory;

// Reads the file as binary so its line feeds come back exactly as written.
std::string file_text(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Message_Log_Test : public ::testing::Test {
protected:
  // Resetting before and after each test keeps the enabled and open state of one test out of the
  // next.
  void SetUp() override { Message_Log::Reset_For_Tests(); }
  void TearDown() override { Message_Log::Reset_For_Tests(); }
  // Each test runs in a fresh work directory, so the relative name from_tdm.dat is created there.
  Scoped_Work_Directory directory;
};

TEST_F(Message_Log_Test, NothingIsCreatedOrWrittenUnlessEnabled) {
  // After a reset logging is not enabled, so opening, lines and bytes all do nothing.
  Message_Log::Open_Log();
  Message_Log::Log_Line("vw_initialize()");
  const uint8_t bytes[] = {1, 2};
  Message_Log::Log_Bytes('R', bytes, 2);
  EXPECT_FALSE(Message_Log::Log_Open);
  EXPECT_FALSE(std::filesystem::exists("from_tdm.dat"));
}

TEST_F(Message_Log_Test, OpenReplacesTheFileAndLinesEndInLineFeed) {
  // The line logged before the open is dropped, and the open replaces the old contents rather than
  // appending.
  std::ofstream("from_tdm.dat") << "old contents\n";
  Message_Log::Log_Line("before the open");
  Message_Log::Log_Enabled = true;
  Message_Log::Open_Log();
  EXPECT_TRUE(Message_Log::Log_Open);
  Message_Log::Log_Line("vw_initialize()");
  // An empty line still writes its line feed.
  Message_Log::Log_Line("");
  Message_Log::Log_Line(" =>  0");
  EXPECT_EQ("vw_initialize()\n\n =>  0\n",
            file_text(directory.path() / "from_tdm.dat"));
}

TEST_F(Message_Log_Test, OpenFailuresAreReportedAndEndQuietly) {
  struct Case {
    const char *what;
    bool open_twice;
    const char *report;
  };
  // The reports printed on standard output end in a carriage return and line feed, unlike the
  // log's own lines.
  const Case cases[] = {
      {"already open", true, "=> file \"from_tdm.dat\" is already open\r\n"},
      {"cannot create", false,
       "=> cannot open file \"from_tdm.dat\" for writing\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Message_Log::Reset_For_Tests();
    std::filesystem::remove_all("from_tdm.dat");
    Message_Log::Log_Enabled = true;
    if (c.open_twice)
      Message_Log::Open_Log();
    else
      std::filesystem::create_directory("from_tdm.dat"); // not creatable
    testing::internal::CaptureStdout();
    EXPECT_THROW(Message_Log::Open_Log(), D_Env::EXIT_DAEMON_QUIETLY);
    EXPECT_EQ(c.report, testing::internal::GetCapturedStdout());
  }
}

TEST_F(Message_Log_Test, BytesInThreeColumnsWithABreakAfterEvery25) {
  struct Case {
    int32_t length;
    std::string expected;
  };
  std::vector<uint8_t> bytes(30);
  // Byte i holds i * 9, so byte 25 is 225, which still fits in a uint8_t.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 9);
  std::string first_25;
  for (int i = 0; i < 25; ++i) {
    char column[8];
    std::snprintf(column, sizeof column, "%3d", bytes[i]);
    first_25 += column;
  }
  // Lengths of zero or below write nothing; each byte takes a %3d column after the letter; a line
  // of 25 bytes ends in a break, so 25 bytes give the line and then an empty line, while 26 put
  // the 26th byte on a line of its own with no letter.
  const Case cases[] = {
      {0, ""},
      {-3, ""},
      {3, "W  0  9 18\n"},
      {25, "W" + first_25 + "\n\n"},
      {26, "W" + first_25 + "\n225\n"},
  };
  Message_Log::Log_Enabled = true;
  Message_Log::Open_Log();
  std::string expected;
  // Every case writes to the same open file in turn, so the expected text is the cases' texts
  // joined in order.
  for (const Case &c : cases) {
    Message_Log::Log_Bytes('W', bytes.data(), c.length);
    expected += c.expected;
  }
  EXPECT_EQ(expected, file_text(directory.path() / "from_tdm.dat"));
}

} // namespace
