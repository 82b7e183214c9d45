/*
 * Tests Target_Conversions, which converts values between the target's byte order, held in the
 * global Target_Byte_Order, and the host's. It covers word and half-word loads and stores and the
 * mapped kind, which goes through Host_File_Map. raw_of builds values whose bytes in memory are
 * the target's bytes, so the expected results hold on a host of either byte order. The fixture's
 * TearDown puts big-endian order back and clears the map, so each test starts from that state; the
 * first test asserts that big-endian is the order it starts with.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/host_file_map.h"
#include "common/target_conversions.h"

namespace {

// A raw value: its bytes in host memory are the given target bytes.
template <typename T> T raw_of(std::initializer_list<uint8_t> bytes) {
  // raw starts uninitialized and memcpy reads sizeof(T) bytes, so the list must hold at least that
  // many bytes.
  T raw;
  std::memcpy(&raw, bytes.begin(), sizeof(T));
  return raw;
}

class ConversionsTest : public testing::Test {
protected:
  void TearDown() override {
    Target_Byte_Order = BIG_ENDIAN_ORDER;
    Host_File_Map::Clear();
  }
};

TEST_F(ConversionsTest, BigEndianTargetAssemblesMostSignificantFirst) {
  ASSERT_EQ(Target_Byte_Order, BIG_ENDIAN_ORDER);
  // Read big-endian, bytes 12 34 56 78 give 0x12345678 and FF FF FF FE gives -2; To_Target gives
  // back the same bytes.
  uint32_t raw = raw_of<uint32_t>({0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(Target_Conversions::To_Host_Address(raw), 0x12345678u);
  EXPECT_EQ(Target_Conversions::To_Target_Address(0x12345678u), raw);
  EXPECT_EQ(Target_Conversions::To_Host(
                int32_t(raw_of<int32_t>({0xFF, 0xFF, 0xFF, 0xFE}))),
            -2);
  // Converting to the host and back returns the raw value unchanged.
  EXPECT_EQ(
      Target_Conversions::To_Target(Target_Conversions::To_Host(int32_t(raw))),
      int32_t(raw));
}

TEST_F(ConversionsTest, SixteenBitKinds) {
  // Target bytes 02 01 are 16#0201#; 80 00 is negative as a signed value,
  // and 16#8000# goes out as 80 00.
  EXPECT_EQ(Target_Conversions::To_Host(raw_of<int16_t>({0x02, 0x01})),
            int16_t(0x0201));
  // In big-endian order 00 80 is 0x0080; the sign bit comes only from the first byte, as 80 00
  // shows.
  EXPECT_EQ(Target_Conversions::To_Host(raw_of<int16_t>({0x00, 0x80})),
            int16_t(0x0080));
  EXPECT_EQ(Target_Conversions::To_Host(raw_of<int16_t>({0x80, 0x00})),
            int16_t(-32768));
  // The value returned has 80 00 as its bytes in memory, most significant byte first.
  uint16_t out = Target_Conversions::To_Target(uint16_t(0x8000));
  uint8_t bytes[2];
  std::memcpy(bytes, &out, 2);
  EXPECT_EQ(bytes[0], 0x80);
  EXPECT_EQ(bytes[1], 0x00);
}

TEST_F(ConversionsTest, OneByteKindsAreUnchanged) {
  // One-byte values have no byte order, so all 256 of them pass through unchanged in both
  // directions.
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(Target_Conversions::To_Host(uint8_t(v)), v);
    EXPECT_EQ(Target_Conversions::To_Target(uint8_t(v)), v);
  }
}

// On a little-endian target 78 56 34 12 still means 0x12345678, Store_Word puts the low byte 0x78
// first, and 80 00 reads as 0x0080.
TEST_F(ConversionsTest, LittleEndianTargetKeepsLittleEndianOrder) {
  Target_Byte_Order = LITTLE_ENDIAN_ORDER;
  uint32_t raw = raw_of<uint32_t>({0x78, 0x56, 0x34, 0x12});
  EXPECT_EQ(Target_Conversions::To_Host_Address(raw), 0x12345678u);
  uint8_t word[4];
  Target_Conversions::Store_Word(word, 0x12345678u);
  EXPECT_EQ(word[0], 0x78);
  EXPECT_EQ(Target_Conversions::To_Host(raw_of<uint16_t>({0x80, 0x00})),
            uint16_t(0x0080));
}

TEST_F(ConversionsTest, LoadAndStoreWordsAndHalves) {
  // Relies on the big-endian order that TearDown and the start-up value leave in place.
  uint8_t buf[4];
  Target_Conversions::Store_Word(buf, 0xA1B2C3D4u);
  EXPECT_EQ(buf[0], 0xA1);
  EXPECT_EQ(buf[3], 0xD4);
  EXPECT_EQ(Target_Conversions::Load_Word(buf), 0xA1B2C3D4u);
  Target_Conversions::Store_Half(buf, 0x1620);
  EXPECT_EQ(buf[0], 0x16);
  EXPECT_EQ(Target_Conversions::Load_Half(buf), 0x1620);
}

TEST_F(ConversionsTest, StoresAndLoadsFollowTheTargetOrder) {
  struct Case {
    Byte_Order order;
    int width;
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {BIG_ENDIAN_ORDER, 4, 0xA1B2C3D4u, {0xA1, 0xB2, 0xC3, 0xD4}},
      {LITTLE_ENDIAN_ORDER, 4, 0xA1B2C3D4u, {0xD4, 0xC3, 0xB2, 0xA1}},
      {BIG_ENDIAN_ORDER, 2, 0x1620u, {0x16, 0x20}},
      {LITTLE_ENDIAN_ORDER, 2, 0x1620u, {0x20, 0x16}},
  };
  for (const Case &c : cases) {
    // The trace names the order by its enum number and the width, so a failure shows which row
    // failed.
    SCOPED_TRACE(std::to_string(c.order) + " " + std::to_string(c.width));
    Target_Byte_Order = c.order;
    // The buffer is exactly the width long; Store_Half gets the value cut to 16 bits, and 0x1620
    // fits.
    std::vector<uint8_t> stored(c.width);
    if (c.width == 4)
      Target_Conversions::Store_Word(stored.data(), c.value);
    else
      Target_Conversions::Store_Half(stored.data(), uint16_t(c.value));
    EXPECT_EQ(stored, c.bytes);
    // The load reads the expected bytes rather than the stored ones, so each direction is checked
    // on its own.
    const uint32_t loaded = c.width == 4
                                ? Target_Conversions::Load_Word(c.bytes.data())
                                : Target_Conversions::Load_Half(c.bytes.data());
    EXPECT_EQ(loaded, c.value);
  }
}

TEST_F(ConversionsTest, FurtherKinds) {
  // The unsigned 32-bit and the 32-bit character kinds reverse their bytes.
  const uint32_t raw = raw_of<uint32_t>({0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(Target_Conversions::To_Host(raw), 0x12345678u);
  EXPECT_EQ(Target_Conversions::To_Target(0x12345678u), raw);
  EXPECT_EQ(Target_Conversions::To_Host(char32_t(raw)), char32_t(0x12345678));
  EXPECT_EQ(Target_Conversions::To_Target(char32_t(0x12345678)), char32_t(raw));
  // The others give their argument back.
  EXPECT_EQ(Target_Conversions::To_Host(int8_t(-3)), -3);
  EXPECT_EQ(Target_Conversions::To_Target(int8_t(-3)), -3);
  EXPECT_EQ(Target_Conversions::To_Host('x'), 'x');
  EXPECT_EQ(Target_Conversions::To_Target('x'), 'x');
  EXPECT_TRUE(Target_Conversions::To_Host(true));
  EXPECT_TRUE(Target_Conversions::To_Target(true));
  EXPECT_EQ(Target_Conversions::To_Host(std::byte{0x81}), std::byte{0x81});
  EXPECT_EQ(Target_Conversions::To_Target(std::byte{0x81}), std::byte{0x81});
  EXPECT_EQ(Target_Conversions::To_Host(1.5f), 1.5f);
  EXPECT_EQ(Target_Conversions::To_Target(1.5f), 1.5f);
  EXPECT_EQ(Target_Conversions::To_Host(-2.25), -2.25);
  EXPECT_EQ(Target_Conversions::To_Target(-2.25), -2.25);
  // A byte vector is returned as it is, in both directions.
  const std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(Target_Conversions::To_Host(bytes), bytes);
  EXPECT_EQ(Target_Conversions::To_Target(bytes), bytes);
}

TEST_F(ConversionsTest, MappedKindPassesOutsideValuesThroughTheHostList) {
  // Mapping is checked by converting the raw result with the plain To_Host: 7 goes out as 40, and
  // To_Host_Mapped turns 40 back into 7.
  Host_File_Map::Add(7, 40); // host 7 is target 40
  Host_File_Map::Add(1, 41); // inside the fixed range: never consulted
  struct Case {
    int32_t host;
    int32_t target;
  };
  // 0, 1 and 2 stand for themselves, so the entry for 1 is never used; values not in the map, such
  // as 9 and -1, pass through unchanged.
  const Case cases[] = {
      {0, 0},  {1, 1},   {2, 2}, // the fixed range stands for itself
      {7, 40},                   // listed
      {9, 9},  {-1, -1},         // not listed
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.host);
    const int32_t raw = Target_Conversions::To_Target_Mapped(c.host);
    EXPECT_EQ(Target_Conversions::To_Host(raw), c.target);
    EXPECT_EQ(Target_Conversions::To_Host_Mapped(raw), c.host);
  }
  // Once the entry is removed, 7 is not listed and passes through as 7.
  Host_File_Map::Remove(7);
  EXPECT_EQ(
      Target_Conversions::To_Host(Target_Conversions::To_Target_Mapped(7)), 7);
}

} // namespace
