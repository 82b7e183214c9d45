#include <gtest/gtest.h>

#include <cstring>

#include "common/target_conversions.h"

namespace {

// A raw value: its bytes in host memory are the given target bytes.
template <typename T> T raw_of(std::initializer_list<uint8_t> bytes) {
  T raw;
  std::memcpy(&raw, bytes.begin(), sizeof(T));
  return raw;
}

class ConversionsTest : public testing::Test {
protected:
  void TearDown() override { Target_Byte_Order = BIG_ENDIAN_ORDER; }
};

TEST_F(ConversionsTest, BigEndianTargetAssemblesMostSignificantFirst) {
  ASSERT_EQ(Target_Byte_Order, BIG_ENDIAN_ORDER);
  uint32_t raw = raw_of<uint32_t>({0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(Target_Conversions::To_Host_Address(raw), 0x12345678u);
  EXPECT_EQ(Target_Conversions::To_Target_Address(0x12345678u), raw);
  EXPECT_EQ(Target_Conversions::To_Host(int32_t(raw_of<int32_t>({0xFF, 0xFF, 0xFF, 0xFE}))), -2);
  EXPECT_EQ(Target_Conversions::To_Target(Target_Conversions::To_Host(int32_t(raw))),
            int32_t(raw));
}

TEST_F(ConversionsTest, SixteenBitKinds) {
  // Target bytes 02 01 are 16#0201#; 80 00 is negative as a signed value,
  // and 16#8000# goes out as 80 00.
  EXPECT_EQ(Target_Conversions::To_Host(raw_of<int16_t>({0x02, 0x01})), int16_t(0x0201));
  EXPECT_EQ(Target_Conversions::To_Host(raw_of<int16_t>({0x00, 0x80})), int16_t(0x0080));
  EXPECT_EQ(Target_Conversions::To_Host(raw_of<int16_t>({0x80, 0x00})), int16_t(-32768));
  uint16_t out = Target_Conversions::To_Target(uint16_t(0x8000));
  uint8_t bytes[2];
  std::memcpy(bytes, &out, 2);
  EXPECT_EQ(bytes[0], 0x80);
  EXPECT_EQ(bytes[1], 0x00);
}

TEST_F(ConversionsTest, OneByteKindsAreUnchanged) {
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(Target_Conversions::To_Host(uint8_t(v)), v);
    EXPECT_EQ(Target_Conversions::To_Target(uint8_t(v)), v);
  }
}

TEST_F(ConversionsTest, LittleEndianTargetKeepsLittleEndianOrder) {
  Target_Byte_Order = LITTLE_ENDIAN_ORDER;
  uint32_t raw = raw_of<uint32_t>({0x78, 0x56, 0x34, 0x12});
  EXPECT_EQ(Target_Conversions::To_Host_Address(raw), 0x12345678u);
  uint8_t word[4];
  Target_Conversions::Store_Word(word, 0x12345678u);
  EXPECT_EQ(word[0], 0x78);
  EXPECT_EQ(Target_Conversions::To_Host(raw_of<uint16_t>({0x80, 0x00})), uint16_t(0x0080));
}

TEST_F(ConversionsTest, LoadAndStoreWordsAndHalves) {
  uint8_t buf[4];
  Target_Conversions::Store_Word(buf, 0xA1B2C3D4u);
  EXPECT_EQ(buf[0], 0xA1);
  EXPECT_EQ(buf[3], 0xD4);
  EXPECT_EQ(Target_Conversions::Load_Word(buf), 0xA1B2C3D4u);
  Target_Conversions::Store_Half(buf, 0x1620);
  EXPECT_EQ(buf[0], 0x16);
  EXPECT_EQ(Target_Conversions::Load_Half(buf), 0x1620);
}

} // namespace
