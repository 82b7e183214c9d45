// The message kinds: tags, sizes, images, defaults, and the pairing of
// requests with their replies.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "daemon/ack_rules.h"
#include "daemon/debug_messages.h"

namespace {

using namespace Debug_Messages;

// The size of every kind, by position.
constexpr std::array<int32_t, Kind_Count> Sizes{
    47,  305, 12,  5,   24,  16,  16,  13,  16,  9,   10,  176, 14,  9,
    12,  509, 508, 9,   12,  512, 16,  500, 500, 21,  500, 281, 8,   5,
    16,  13,  10,  268, 18,  5,   20,  9,   13,  5,   20,  9,   508, 21,
    500, 9,   508, 5,   526, 5,   530, 5,   16,  508, 4,   4,   504, 4,
    20,  12,  5,   12,  5,   500, 21,  4,   5,   8,   5,   8,   5,   8,
    9,   8,   5,   500, 12,  4,   8,   504, 28,  8,   5,   8,   508, 508,
    5,   12,  13,  12,  509, 508, 9,   8,   13,  12,  9,   500, 9,   4,
    9,   4,   14,  13,  25,  4,   524, 512};

// Tags 2 and 3 have no kind. Position 0 maps to tag 1 and every other position to position + 3. So
// position 1 is tag 4, DMSG_SIGNAL, and the last position, 105, is tag 108, DMSG_TEMPLATE.
int32_t Tag_At(int position) { return position == 0 ? 1 : position + 3; }

// ASSERT stops at the first position whose tag is not a kind. Position_Of must invert Tag_At
// exactly.
TEST(MessageKinds, EveryPositionHasItsTagAndSize) {
  for (int position = 0; position < Kind_Count; ++position) {
    const int32_t tag = Tag_At(position);
    ASSERT_TRUE(Is_Kind(tag)) << tag;
    EXPECT_EQ(Position_Of(tag), position);
    EXPECT_EQ(Body_Size(tag), Sizes[position]) << Kind_Image(tag);
  }
}

// The list covers the gaps 0, 2 and 3, a negative tag, 109 just past the last kind, and the
// largest int32. Init_Body throws before writing, so the message keeps tag 0.
TEST(MessageKinds, TagsOutsideTheTableAreInvalid) {
  for (int32_t tag : {0, 2, 3, -1, 109, 0x7FFFFFFF}) {
    EXPECT_FALSE(Is_Kind(tag)) << tag;
    EXPECT_THROW(Body_Size(tag), INVALID_KIND) << tag;
    EXPECT_THROW(Kind_Image(tag), INVALID_KIND) << tag;
    Debug_Message message;
    EXPECT_THROW(Init_Body(message, tag), INVALID_KIND);
    EXPECT_EQ(message.Tag(), 0) << "nothing written";
  }
}

TEST(MessageKinds, ImagesAreTheLiteralNames) {
  EXPECT_EQ(Kind_Image(1), "DMSG_HI_MOM");
  EXPECT_EQ(Kind_Image(17), "DMSG_READ_MEM");
  EXPECT_EQ(Kind_Image(59), "DMSG_REM_DATABRK");
  EXPECT_EQ(Kind_Image(108), "DMSG_TEMPLATE");
  EXPECT_EQ(DMSG_WRITE_FREGS, 51);
}

// The size comes from the tag word alone. Tag 49 is position 46, whose size is 526; the 12345
// written at offset 4 changes nothing.
TEST(MessageKinds, RecordBodySizeReadsTheTagOnly) {
  Debug_Message message;
  message.Set(Word_Field{0}, 49);
  message.Set(Word_Field{4}, 12345);
  EXPECT_EQ(Record_Body_Size(message), 526);
}

// Byte 0 holds 0x1C, tag 28 stored low byte first. The 0xFF at byte 4 is reset to 0, and byte 8
// becomes 1. Every byte from 12 to the end of storage stays 0.
TEST(MessageKinds, InitBodyOfPassthruAckSetsStatusAndPassNormal) {
  Debug_Message message;
  message.Set(Byte_Field{4}, 0xFF);
  Init_Body(message, DMSG_PASSTHRU_ACK);
  const std::array<uint8_t, 12> expected{0x1C, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(message.Data()[i], expected[i]) << "byte " << i;
  for (std::size_t i = 12; i < Debug_Message::Storage_Bytes; ++i)
    ASSERT_EQ(message.Data()[i], 0) << "byte " << i;
}

// DMSG_HI_MOM gets word 24 set to 1 and bytes 40 to 46 cleared. Its word at 4 keeps the 0xAA fill,
// so bytes without a default are left alone. DMSG_SIGNAL leaves its word 4 untouched, while
// DMSG_DO_STEP resets byte 16 to 0.
TEST(MessageKinds, InitBodyWritesOnlyTheTagAndTheDefaults) {
  Debug_Message hi_mom;
  for (std::size_t i = 0; i < 47; ++i)
    hi_mom.Set(Byte_Field{i}, 0xAA);
  Init_Body(hi_mom, DMSG_HI_MOM);
  EXPECT_EQ(hi_mom.Get(Word_Field{24}), 1);
  for (std::size_t i = 40; i <= 46; ++i)
    EXPECT_EQ(hi_mom.Get(Byte_Field{i}), 0) << i;
  EXPECT_EQ(hi_mom.Get(Word_Field{4}), static_cast<int32_t>(0xAAAAAAAA));

  Debug_Message signal;
  signal.Set(Word_Field{4}, 7);
  Init_Body(signal, DMSG_SIGNAL);
  EXPECT_EQ(signal.Tag(), 4);
  EXPECT_EQ(signal.Get(Word_Field{4}), 7);

  Debug_Message step;
  step.Set(Byte_Field{16}, 1);
  Init_Body(step, DMSG_DO_STEP);
  EXPECT_EQ(step.Get(Byte_Field{16}), 0);
}

// An offset of -1 means the kind has no status byte. For each of the 44 kinds that have one, the
// offset lies inside the body, and Init_Body overwrites a 0xFF there with OK.
TEST(MessageKinds, FortyFourKindsHaveAStatusByte) {
  int with_status = 0;
  for (int position = 0; position < Kind_Count; ++position) {
    const int32_t tag = Tag_At(position);
    const int offset = Status_Offset(tag);
    if (offset < 0)
      continue;
    ++with_status;
    EXPECT_LT(offset, Body_Size(tag)) << Kind_Image(tag);
    Debug_Message message;
    message.Set(Byte_Field{static_cast<std::size_t>(offset)}, 0xFF);
    Init_Body(message, tag);
    EXPECT_EQ(message.Get(Byte_Field{static_cast<std::size_t>(offset)}), OK);
  }
  EXPECT_EQ(with_status, 44);
  EXPECT_EQ(Status_Offset(DMSG_READ_MEM_ACK), 12);
  EXPECT_EQ(Status_Offset(DMSG_SINGLE_REG128_ACK), 24);
  EXPECT_EQ(Status_Offset(DMSG_GET_SYMBOL_FOR_VALUE_ACK), -1);
}

// A kind has an ack rule exactly when it flows to the daemon, except DMSG_ASYNCH_ACK_FROM_DEB.
// DMSG_HI_MOM and DMSG_ASYNCH_TARGET_MOTION are skipped. The capture swallows the line that
// Ack_Kind_Of prints for kinds that are not requests.
TEST(MessageKinds, RequestsComeFromTheDebugger) {
  EXPECT_EQ(Direction_Of(DMSG_HI_MOM), Direction::BOTH);
  EXPECT_EQ(Direction_Of(DMSG_EXIT), Direction::NEITHER);
  EXPECT_EQ(Direction_Of(DMSG_TEMPLATE), Direction::NEITHER);
  for (int position = 0; position < Kind_Count; ++position) {
    const int32_t tag = Tag_At(position);
    testing::internal::CaptureStdout();
    const bool request = Ack_Rules::Ack_Kind_Of(tag).has_value();
    testing::internal::GetCapturedStdout();
    const Direction direction = Direction_Of(tag);
    if (tag == DMSG_HI_MOM || tag == DMSG_ASYNCH_TARGET_MOTION)
      continue;
    EXPECT_EQ(request, direction == Direction::TO_DAEMON &&
                           tag != DMSG_ASYNCH_ACK_FROM_DEB)
        << Kind_Image(tag);
  }
}

// Per the table, tags 49, 51 and 107 have bodies of 526, 530 and 524 bytes. Every other body fits
// in one block; tag 108's 512 equals it.
TEST(MessageKinds, OnlyThreeKindsExceedTheBlock) {
  for (int position = 0; position < Kind_Count; ++position) {
    const int32_t tag = Tag_At(position);
    const bool longer = Body_Size(tag) > static_cast<int32_t>(Block_Bytes);
    EXPECT_EQ(longer, tag == 49 || tag == 51 || tag == 107) << Kind_Image(tag);
  }
}

// ------------------------------------------------------- acknowledgement --

TEST(AckRules, MostRequestsAreAnsweredByTheirAckKind) {
  int requests = 0;
  int by_the_rule = 0;
  for (int position = 0; position < Kind_Count; ++position) {
    const int32_t tag = Tag_At(position);
    testing::internal::CaptureStdout();
    const auto reply = Ack_Rules::Ack_Kind_Of(tag);
    testing::internal::GetCapturedStdout();
    if (!reply)
      continue;
    ++requests;
    if (Kind_Image(*reply) == std::string(Kind_Image(tag)) + "_ACK") {
      EXPECT_EQ(*reply, tag + 1);
      ++by_the_rule;
    }
  }
  EXPECT_EQ(requests, 53);
  EXPECT_EQ(by_the_rule, 45);
}

// The eight requests outside the naming rule: 1 and 57 are answered by their own kind, 7, 8 and
// 102 by tag 4, and 59 by 12. The pairs 13 to 14 and 103 to 104 are one apart but are not named
// request plus "_ACK". The last two checks are requests that do follow the rule.
TEST(AckRules, TheRequestsOutsideTheRule) {
  const std::array<std::pair<int32_t, int32_t>, 8> pairs{{{1, 1},
                                                          {57, 57},
                                                          {7, 4},
                                                          {8, 4},
                                                          {102, 4},
                                                          {13, 14},
                                                          {59, 12},
                                                          {103, 104}}};
  for (const auto &[request, reply] : pairs)
    EXPECT_EQ(Ack_Rules::Ack_Kind_Of(request), reply) << request;
  EXPECT_EQ(Ack_Rules::Ack_Kind_Of(60), 61);
  EXPECT_EQ(Ack_Rules::Ack_Kind_Of(106), 107);
}

// The line ends in a carriage return, not a newline.
TEST(AckRules, AKindThatIsNoRequestIsNamedWithACarriageReturn) {
  for (int32_t tag : {21, 24, 58, 105, 108, 4, 18}) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Ack_Rules::Ack_Kind_Of(tag));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[internal] no msg to ack: " + std::string(Kind_Image(tag)) +
                  "\r");
  }
}

// A tag that names no kind gives no reply and no line.
TEST(AckRules, ATagOfNoKindHasNoReplyAndNoLine) {
  for (int32_t tag : {0, 2, 3, -5, 109}) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Ack_Rules::Ack_Kind_Of(tag));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// For DMSG_SIGNAL the size stays 305, its table size, even with -1 in word 8. Set_Status stores
// the status's low byte, so -1 becomes 0xFF at offset 12.
TEST(AckRules, MessageSizeAndStatus) {
  Debug_Message message;
  Init_Body(message, DMSG_SIGNAL);
  message.Set(Word_Field{8}, -1);
  EXPECT_EQ(Ack_Rules::Message_Size(message), 305);

  Debug_Message reply;
  Init_Body(reply, DMSG_SETBRK_ACK);
  Ack_Rules::Set_Status(reply, -1);
  EXPECT_EQ(reply.Get(Byte_Field{12}), 0xFF);
  Ack_Rules::Set_Status(reply, 0);
  EXPECT_EQ(reply.Get(Byte_Field{12}), 0);
}

// An area from 500 of length 30 ends at 530 and is accepted, but length 31 is refused. A word at
// 527 would also run past 530, so storage ends at byte 530, which is tag 51's body size.
TEST(DebugMessage, FieldsOutsideTheStorageAreRefused) {
  Debug_Message message;
  EXPECT_THROW(message.Get(Word_Field{527}), Constraint_Error);
  EXPECT_THROW(message.Area(Area_Field{500, 31}), Constraint_Error);
  EXPECT_NO_THROW(message.Area(Area_Field{500, 30}));
}

} // namespace
