// The replay file "from_deb.dat" and the trace lines of replay mode.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "daemon/deb_comm.h"
#include "daemon/debug_messages.h"
#include "daemon/replay_file.h"
#include "target_client/message_log.h"
#include "tests/target_client/client_fixture.h"

namespace {

using namespace Debug_Messages;

// One record: the 3-byte length, then the bytes.
std::string Record(const std::vector<uint8_t> &bytes, uint32_t length) {
  // Puts the length first as three bytes, high byte first, so 530 (0x000212) becomes 0x00, 0x02,
  // 0x12. The length is given apart from the bytes so that a record can state more or fewer bytes
  // than it holds.
  std::string record{static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)};
  record.append(bytes.begin(), bytes.end());
  return record;
}

// A request of the kind with its first bytes as the tag.
std::vector<uint8_t> Request(int32_t tag, std::size_t length, uint8_t fill) {
  // Writes the tag's low byte first into at most the first four bytes; the rest keep the fill. For
  // example, 77777 (0x00012FD1) gives 0xD1, 0x2F, 0x01, 0x00. A length under four keeps only part
  // of the tag.
  std::vector<uint8_t> bytes(length, fill);
  for (std::size_t i = 0; i < 4 && i < length; ++i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(tag) >> (8 * i));
  return bytes;
}

class ReplayFile : public testing::Test {
protected:
  // Each call replaces the file's whole content and opens it again, so reading starts at its first
  // record.
  void Write(const std::string &content) {
    std::ofstream(Replay_File::File_Name, std::ios::binary) << content;
    Replay_File::Open_Record_File();
  }
  // Replay_File and Message_Log keep static state, so both are reset here for the next test.
  void TearDown() override {
    Replay_File::Close_For_Tests();
    Message_Log::Replay_Mode = false;
  }
  client_test::Scoped_Work_Directory directory;
};

TEST_F(ReplayFile, ARecordFillsOnlyItsOwnBytes) {
  Write(Record(Request(DMSG_READ_MEM, 12, 0x11), 12));
  Debug_Message message;
  // Bytes 12 to 19 are preset so the test can show that a 12-byte record writes only bytes 0 to
  // 11.
  for (std::size_t i = 0; i < 20; ++i)
    message.Set(Byte_Field{i}, 0xEE);
  Replay_File::Read_Record(message);
  EXPECT_EQ(message.Tag(), DMSG_READ_MEM);
  EXPECT_EQ(message.Get(Byte_Field{11}), 0x11);
  EXPECT_EQ(message.Get(Byte_Field{12}), 0xEE) << "later bytes kept";
}

TEST_F(ReplayFile, RecordsOf530AreTakenAndLongerOnesConsumedWhole) {
  Write(Record(Request(DMSG_WRITE_FREGS, 530, 0x22), 530) +
        Record(Request(DMSG_WRITE_FREGS, 531, 0x33), 531) +
        Record(Request(DMSG_DO_GO, 16, 0x44), 16));
  Debug_Message message;
  Replay_File::Read_Record(message);
  EXPECT_EQ(message.Get(Byte_Field{529}), 0x22);
  // Reading the 531-byte record throws, yet the next read gets DO_GO, so the whole record was used
  // up. The message keeps the 530-byte record's bytes.
  EXPECT_THROW(Replay_File::Read_Record(message), Replay_File::DATA_ERROR);
  EXPECT_EQ(message.Get(Byte_Field{4}), 0x22) << "the long record is dropped";
  Replay_File::Read_Record(message);
  EXPECT_EQ(message.Tag(), DMSG_DO_GO);
}

TEST_F(ReplayFile, FaultyEndsAreDataErrors) {
  struct Case {
    std::string content;
    const char *what;
  };
  // Each case stops early in a different way: a length of two bytes, 5 bytes where 12 are stated,
  // fewer bytes than a tag, a length of 0, and 0xFFFFFF stated where 100 bytes are given.
  const Case cases[] = {
      {std::string("\0\0", 2), "inside the length"},
      {Record(Request(DMSG_READ_MEM, 5, 0), 12), "inside the request"},
      {Record(Request(DMSG_READ_MEM, 3, 0), 3), "shorter than a tag"},
      {Record({}, 0), "empty record"},
      {Record(Request(DMSG_READ_MEM, 100, 0), 0xFFFFFF), "long and cut short"},
  };
  for (const Case &c : cases) {
    Write(c.content);
    Debug_Message message;
    EXPECT_THROW(Replay_File::Read_Record(message), Replay_File::DATA_ERROR)
        << c.what;
  }
}

TEST_F(ReplayFile, TheEndOfTheFileIsAnEndError) {
  Write("");
  Debug_Message message;
  EXPECT_THROW(Replay_File::Read_Record(message), Replay_File::END_ERROR);
}

TEST_F(ReplayFile, AMissingFileIsANameErrorAndADirectoryAUseError) {
  EXPECT_THROW(Replay_File::Open_Record_File(), Replay_File::NAME_ERROR);
  // A directory with the file's name can be found but not read as records, which gives USE_ERROR
  // rather than NAME_ERROR.
  std::filesystem::create_directory(Replay_File::File_Name);
  EXPECT_THROW(Replay_File::Open_Record_File(), Replay_File::USE_ERROR);
}

TEST_F(ReplayFile, GetAndPutTraceTheKinds) {
  Write(Record(Request(DMSG_READ_MEM, 8, 0), 8) +
        Record(Request(77777, 8, 0), 8));
  Message_Log::Replay_Mode = true;
  Debug_Message message;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Deb_Comm::Get_Msg(message), 12) << "the kind's size, not N";
  Debug_Message reply;
  Init_Body(reply, DMSG_READ_MEM_ACK);
  Deb_Comm::Put_Msg(reply);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "get: DMSG_READ_MEM\nput: DMSG_READ_MEM_ACK\n");
  EXPECT_THROW(Deb_Comm::Get_Msg(message), INVALID_KIND)
      << "a tag of no kind has no image";
}

} // namespace
