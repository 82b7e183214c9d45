/*
 * Checks that Zef::Symbol_Name answers from the image most recently passed to Zef::Set_Current, in
 * both byte orders. Each image is written by the fixture writer into a temporary directory, opened
 * through Zef::Open and, for the refusal cases, damaged word by word first. Asking before any
 * Set_Current throws NO_CURRENT_ZEFFILE. Out-of-range indexes, bad name offsets, cut tables and
 * images opened without symbols all throw Constraint_Error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "collect/zef.h"
#include "zef_test_support.h"

namespace {

using namespace zef_test;

// Throws when the image does not open, so a broken fixture fails here and is not mistaken for a
// refusal by Symbol_Name.
Zef::Zef_File open_written(const Temp_Dir &dir, const std::string &name,
                           const std::vector<uint8_t> &bytes,
                           bool read_symbols = true) {
  Zef::Zef_File file;
  Zef::Open(dir.write(name, bytes), read_symbols, file);
  if (!file)
    throw std::runtime_error("fixture image did not open: " + name);
  return file;
}

zef_fixture::Image image_with_names(std::vector<std::string> names) {
  zef_fixture::Image image;
  // value += 4 yields the new value, so the first symbol gets 0x1004, the second 0x1008, and so
  // on.
  uint32_t value = 0x1000;
  for (std::string &n : names)
    image.symbols.push_back({std::move(n), value += 4});
  return image;
}

// Runs in a fresh process, where no image has been made current yet.
TEST(ZefSymbolNameDeathTest, BeforeAnySetCurrentThereIsNoCurrentImage) {
  // The threadsafe style re-runs the test binary for the death test, so the child really has no
  // current image.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int status = 3;
        try {
          (void)Zef::Symbol_Name(0);
        } catch (const Zef::NO_CURRENT_ZEFFILE &) {
          // Exit 0 only when the expected exception comes and Current_File is still null; 3 means
          // nothing was thrown, 4 means an image was current, and 5 means some other exception.
          status = Zef::Current_File == nullptr ? 0 : 4;
        } catch (...) {
          status = 5;
        }
        std::exit(status);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ZefSymbolName, NamesOfTheCurrentImageInEitherOrder) {
  Temp_Dir dir;
  for (Order order : {Order::Big, Order::Little}) {
    SCOPED_TRACE(order_name(order));
    Zef::Set_Current(open_written(
        dir, "sample.zef", zef_fixture::write_image(sample_image(), order)));
    EXPECT_EQ(Zef::Symbol_Name(0), "__start");
    // Symbol 1 of sample_image has an empty name, which is answered as "" rather than refused.
    EXPECT_EQ(Zef::Symbol_Name(1), "");
    EXPECT_EQ(Zef::Symbol_Name(2), "AUTO_TRACE");
    EXPECT_EQ(Zef::Symbol_Name(3), "main");
  }
}

TEST(ZefSymbolName, CurrentImageFollowsSetCurrent) {
  Temp_Dir dir;
  const Zef::Zef_File first = open_written(
      dir, "first.zef",
      zef_fixture::write_image(image_with_names({"one", "two"}), Order::Big));
  const Zef::Zef_File second =
      open_written(dir, "second.zef",
                   zef_fixture::write_image(image_with_names({"uno", "dos"}),
                                            Order::Little));

  Zef::Set_Current(first);
  Zef::Set_Current(second);
  EXPECT_EQ(Zef::Current_File, second);
  EXPECT_EQ(Zef::Symbol_Name(0), "uno");
  EXPECT_EQ(Zef::Symbol_Name(1), "dos");

  Zef::Set_Current(first);
  EXPECT_EQ(Zef::Current_File, first);
  EXPECT_EQ(Zef::Symbol_Name(1), "two");

  // Opening another image changes nothing; a null one is refused.
  open_written(
      dir, "third.zef",
      zef_fixture::write_image(image_with_names({"drei"}), Order::Big));
  // After the refused null, first must still be current.
  EXPECT_THROW(Zef::Set_Current(nullptr), Constraint_Error);
  EXPECT_EQ(Zef::Current_File, first);
  EXPECT_EQ(Zef::Symbol_Name(0), "one");
}

// Requests that the current image cannot answer: refused without reading
// outside its buffers.
struct Refusal {
  const char *what;
  std::function<void(std::vector<uint8_t> &, Order)> damage;
  int32_t index;
};

// Byte offset of the name-offset word of symbol I.
std::size_t name_offset_word(const std::vector<uint8_t> &b, Order o,
                             std::size_t i) {
  return word_at(b, syms_offset, o) + 12 * i;
}

// sample_image has four symbols, so index 4 is one past the last valid index.
const Refusal refusals[] = {
    {"index at the symbol count", nullptr, 4},
    {"negative index", nullptr, -1},
    {"index above the highest symbol number", nullptr, 0x1000000},
    {"name offset at the end of the table",
     [](auto &b, Order o) {
       // The strs word holds the string table's length, so symbol 0's name would start at the
       // table's very end.
       put_word(b, name_offset_word(b, o, 0), word_at(b, strs, o), o);
     },
     0},
    {"name offset far outside the table",
     [](auto &b, Order o) {
       put_word(b, name_offset_word(b, o, 2), 0x00FFFFF0, o);
     },
     2},
    {"negative name offset",
     [](auto &b, Order o) {
       // Read as a signed offset, 0xFFFFFFFC is -4.
       put_word(b, name_offset_word(b, o, 1), 0xFFFFFFFC, o);
     },
     1},
    {"last name without its NUL in the table",
     [](auto &b, Order o) { put_word(b, strs, word_at(b, strs, o) - 1, o); },
     3},
    {"symbol records cut before the name's record",
     [](auto &b, Order o) { put_word(b, syms, 12 * 3 + 8, o); }, 3},
};

TEST(ZefSymbolName, RequestsOutsideTheTablesAreRefused) {
  Temp_Dir dir;
  for (const Refusal &r : refusals) {
    for (Order order : {Order::Big, Order::Little}) {
      SCOPED_TRACE(std::string(r.what) + ", " + order_name(order));
      std::vector<uint8_t> bytes =
          zef_fixture::write_image(sample_image(), order);
      if (r.damage)
        r.damage(bytes, order);
      // Each image reuses one file name, and each Set_Current replaces the one before.
      Zef::Set_Current(open_written(dir, "refused.zef", bytes));
      EXPECT_THROW(Zef::Symbol_Name(r.index), Constraint_Error);
    }
  }
}

TEST(ZefSymbolName, ImageOpenedWithoutSymbolsHasNoNames) {
  Temp_Dir dir;
  Zef::Set_Current(open_written(
      dir, "nosyms.zef", zef_fixture::write_image(sample_image(), Order::Big),
      false));
  // The image is opened with read_symbols false.
  EXPECT_THROW(Zef::Symbol_Name(0), Constraint_Error);
}

// A name's NUL may stand at byte 16#FFFFFE# of the table at the latest.
TEST(ZefSymbolName, NamesEndByTheLastNameByte) {
  Temp_Dir dir;
  // A name of Last_Name_Byte bytes starting at offset 0 puts its NUL exactly at byte
  // Last_Name_Byte. The empty second name therefore starts one byte past that limit.
  const std::string longest(Zef::Last_Name_Byte, 'x');
  std::vector<uint8_t> bytes =
      zef_fixture::write_image(image_with_names({longest, ""}), Order::Big);
  Zef::Set_Current(open_written(dir, "long.zef", bytes));
  EXPECT_EQ(Zef::Symbol_Name(0), longest);
  EXPECT_THROW(Zef::Symbol_Name(1), Constraint_Error)
      << "name starts after the last name byte";

  // Without the first name's NUL its end moves one byte too far.
  const std::size_t names_at = word_at(bytes, strs_offset, Order::Big);
  // Overwriting that NUL makes the first name end at the next NUL, which lies past the limit.
  bytes[names_at + Zef::Last_Name_Byte] = 'x';
  Zef::Set_Current(open_written(dir, "longer.zef", bytes));
  EXPECT_THROW(Zef::Symbol_Name(0), Constraint_Error);
}

} // namespace
