#include <gtest/gtest.h>

#include <stdexcept>

#include "fixtures/zef_image_writer.h"

namespace {

using zef_fixture::Order;

zef_fixture::Image small_image() {
  zef_fixture::Image image;
  image.target = 0x07;
  image.endian_flag = 0x01;
  image.entry = 0x00102030;
  image.group_records = {{0x11121314, 0x21222324, 0x31323334}};
  image.group_data = {0xAA, 0xBB, 0xCC};
  image.symbols = {{"ab", 0x40000010, 0x5}, {"", 0x40000020}};
  return image;
}

// The complete byte layout, written out by hand once.
TEST(ZefImageWriter, BigEndianLayoutByteForByte) {
  const std::vector<uint8_t> expected = {
      // header
      0x07, 0x01, 0x16, 0x20, // target, endian flag, magic
      0x00, 0x10, 0x20, 0x30, // entry
      0x00, 0x00, 0x00, 48,   // group records at 48
      0x00, 0x00, 0x00, 12,   // ... 12 bytes
      0x00, 0x00, 0x00, 60,   // group data at 60
      0x00, 0x00, 0x00, 3,    // ... 3 bytes
      0x00, 0x00, 0x00, 63,   // further area at 63
      0x00, 0x00, 0x00, 0,    // ... empty
      0x00, 0x00, 0x00, 63,   // symbols at 63
      0x00, 0x00, 0x00, 24,   // ... 2 records
      0x00, 0x00, 0x00, 87,   // names at 87
      0x00, 0x00, 0x00, 4,    // ... "ab\0" and "\0"
      // group record
      0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34,
      // group data
      0xAA, 0xBB, 0xCC,
      // symbols: name offset, info, value
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x40, 0x00, 0x00, 0x10,
      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x20,
      // names
      'a', 'b', 0x00, 0x00};
  EXPECT_EQ(zef_fixture::write_image(small_image(), Order::Big), expected);
}

// Little order reverses every number and nothing else.
TEST(ZefImageWriter, LittleEndianReversesNumbersOnly) {
  std::vector<uint8_t> big =
      zef_fixture::write_image(small_image(), Order::Big);
  std::vector<uint8_t> little =
      zef_fixture::write_image(small_image(), Order::Little);
  ASSERT_EQ(big.size(), little.size());
  EXPECT_EQ(little[0], 0x07);
  EXPECT_EQ(little[1], 0x01);
  EXPECT_EQ(little[2], 0x20);
  EXPECT_EQ(little[3], 0x16);
  auto reversed_word = [&](std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i)
      if (little[at + i] != big[at + 3 - i])
        return false;
    return true;
  };
  for (std::size_t at = 4; at < 60; at += 4)
    EXPECT_TRUE(reversed_word(at)) << "header or group word at " << at;
  for (std::size_t at = 60; at < 63; ++at)
    EXPECT_EQ(little[at], big[at]) << "group data byte " << at;
  for (std::size_t at = 63; at < 87; at += 4)
    EXPECT_TRUE(reversed_word(at)) << "symbol word at " << at;
  for (std::size_t at = 87; at < big.size(); ++at)
    EXPECT_EQ(little[at], big[at]) << "name byte " << at;
}

TEST(ZefImageWriter, EmptyImageIsHeaderOnly) {
  std::vector<uint8_t> bytes = zef_fixture::write_image({}, Order::Big);
  ASSERT_EQ(bytes.size(), 48u);
  // Every area starts right after the header and is empty.
  for (std::size_t field = 8; field < 48; field += 8) {
    EXPECT_EQ(bytes[field + 3], 48) << field;
    EXPECT_EQ(bytes[field + 7], 0) << field;
  }
}

} // namespace
