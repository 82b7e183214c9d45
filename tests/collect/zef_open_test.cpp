/*
 * Checks Zef::Open against images laid out by the fixture writer in both byte orders. A good image
 * becomes a new record: header words, group records and symbol records are in host order, while
 * group data and names stay as stored. Symbol and name areas are read only when asked for. A
 * damaged image raises BAD_ZEF_FILE and leaves the caller's Zef_File pointing where it did. A file
 * that cannot be opened or closed is reported on standard output without replacing it, and no
 * open, good or bad, leaves a descriptor behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <functional>
#include <optional>

#include "allocation_watch.h"
#include "collect/zef.h"
#include "failing_close.h"
#include "tests/support/call_limit.h"
#include "tests/support/open_descriptors.h"
#include "tests/support/overstated_size.h"
#include "zef_test_support.h"

namespace {

using namespace zef_test;
using test_support::open_descriptors;

// It starts from a null Zef_File, so an open that reports a problem without replacing the file
// returns null.
Zef::Zef_File open_image(const std::string &path, bool read_symbols) {
  Zef::Zef_File file;
  Zef::Open(path, read_symbols, file);
  return file;
}

// Each test runs on one image in big order and one in little order, each with its own temporary
// directory, and each instance is named by its order.
class ZefOpenInOrder : public testing::TestWithParam<Order> {
protected:
  Temp_Dir dir;
};

INSTANTIATE_TEST_SUITE_P(BothOrders, ZefOpenInOrder,
                         testing::Values(Order::Big, Order::Little),
                         [](const auto &info) {
                           return std::string(order_name(info.param));
                         });

TEST_P(ZefOpenInOrder, ReadsEveryAreaInHostOrder) {
  const zef_fixture::Image image = sample_image();
  const std::vector<uint8_t> bytes =
      zef_fixture::write_image(image, GetParam());
  Zef::Zef_File file = open_image(dir.write("sample.zef", bytes), true);
  ASSERT_TRUE(file);

  const Zef::Zef_Header &h = file->Header;
  EXPECT_EQ(h.z_target, 0x2A);
  EXPECT_EQ(h.z_endian, 0x01);
  // The magic is compared as read: it is 0x1620 only when the image's order is the host's and
  // 0x2016 otherwise, yet the open succeeds either way.
  EXPECT_EQ(h.z_magic, GetParam() == host_order() ? 0x1620 : 0x2016);
  EXPECT_EQ(h.z_entry, 0x01020304u);
  // Each header word as the writer laid it out.
  const std::pair<int32_t, Header_Word> words[] = {
      {h.z_grp_recs_offset, grp_recs_offset}, {h.z_grp_recs, grp_recs},
      {h.z_grps_offset, grps_offset},         {h.z_grps, grps},
      {h.z_pdrs_offset, pdrs_offset},         {h.z_pdrs, pdrs},
      {h.z_syms_offset, syms_offset},         {h.z_syms, syms},
      {h.z_strs_offset, strs_offset},         {h.z_strs, strs}};
  for (const auto &[value, at] : words)
    EXPECT_EQ(uint32_t(value), word_at(bytes, at, GetParam()))
        << "header word at " << at;
  // 24 bytes of group records make two records of three words, and 48 bytes of symbols make four
  // records of 12 bytes.
  EXPECT_EQ(h.z_grp_recs, 24);
  EXPECT_EQ(h.z_syms, 48);

  ASSERT_EQ(file->Grp_Rec_Count, 2);
  ASSERT_EQ(file->Grp_Recs.size(), 24u);
  for (std::size_t r = 0; r < 2; ++r)
    for (std::size_t w = 0; w < 3; ++w)
      EXPECT_EQ(Zef::Host_Word(file->Grp_Recs, 12 * r + 4 * w),
                image.group_records[r][w]);
  EXPECT_EQ(file->Grps_Size, 5);
  EXPECT_EQ(file->Grps, image.group_data);

  ASSERT_TRUE(file->Syms.has_value());
  ASSERT_EQ(file->Sym_Count, 4);
  ASSERT_TRUE(file->Strs.has_value());
  // The length is given because the names contain NULs. The offsets follow from it: "__start" and
  // its NUL end before 8, the empty name is byte 8, "AUTO_TRACE" runs from 9 to its NUL at 19, and
  // "main" starts at 20.
  const std::string names("__start\0\0AUTO_TRACE\0main\0", 25);
  EXPECT_EQ(file->Strs_Size, 25);
  EXPECT_EQ(std::string(file->Strs->begin(), file->Strs->end()), names);
  const int32_t name_offsets[] = {0, 8, 9, 20};
  for (int32_t i = 0; i < 4; ++i) {
    Zef::Zef_Symbol s = Zef::Symbol_At(*file, i);
    EXPECT_EQ(s.Name_Offset, name_offsets[i]) << i;
    EXPECT_EQ(s.Info, image.symbols[i].info) << i;
    EXPECT_EQ(s.Value, image.symbols[i].value) << i;
  }
  // Symbol_At takes indexes 0 to Sym_Count - 1 only; 4 and -1 raise Constraint_Error.
  EXPECT_THROW(Zef::Symbol_At(*file, 4), Constraint_Error);
  EXPECT_THROW(Zef::Symbol_At(*file, -1), Constraint_Error);
}

// When symbols are not asked for, their offsets and sizes are not checked, so forged values still
// open. Both areas stay unset, both counts are 0, and the header keeps the forged offset as read.
TEST_P(ZefOpenInOrder, WithoutSymbolsIgnoresTheSymbolAreas) {
  std::vector<uint8_t> bytes =
      zef_fixture::write_image(sample_image(), GetParam());
  // Neither offset is used, so neither may make the image unreadable.
  put_word(bytes, syms_offset, 0x7FFFFF00, GetParam());
  put_word(bytes, strs_offset, 0xFFFFFFFF, GetParam());
  put_word(bytes, syms, 0x7FFFFFFF, GetParam());
  Zef::Zef_File file = open_image(dir.write("nosyms.zef", bytes), false);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Syms.has_value());
  EXPECT_FALSE(file->Strs.has_value());
  EXPECT_EQ(file->Sym_Count, 0);
  EXPECT_EQ(file->Strs_Size, 0);
  EXPECT_EQ(file->Grp_Rec_Count, 2);
  EXPECT_EQ(file->Header.z_syms_offset, 0x7FFFFF00);
  EXPECT_THROW(Zef::Symbol_At(*file, 0), Constraint_Error);
}

// An area of size 0 opens as empty wherever its offset points, even 0x7FFFFFFF or past the file's
// end.
TEST_P(ZefOpenInOrder, EmptyAreasAnywhereOpenEmpty) {
  std::vector<uint8_t> bytes =
      zef_fixture::write_image(sample_image(), GetParam());
  const std::pair<Header_Word, uint32_t> far_offsets[] = {
      {grp_recs_offset, 0x7FFFFFFF},
      {grps_offset, 0x40000000},
      {syms_offset, uint32_t(bytes.size())},
      {strs_offset, uint32_t(bytes.size()) + 1}};
  for (const auto &[offset_word, far] : far_offsets) {
    put_word(bytes, offset_word, far, GetParam());
    // Each size word follows its offset word in the header, so offset_word + 4 is that area's
    // size.
    put_word(bytes, offset_word + 4, 0, GetParam());
  }
  Zef::Zef_File file = open_image(dir.write("empty.zef", bytes), true);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Grp_Recs.empty());
  EXPECT_EQ(file->Grp_Rec_Count, 0);
  EXPECT_TRUE(file->Grps.empty());
  ASSERT_TRUE(file->Syms.has_value());
  EXPECT_TRUE(file->Syms->empty());
  EXPECT_EQ(file->Sym_Count, 0);
  ASSERT_TRUE(file->Strs.has_value());
  EXPECT_TRUE(file->Strs->empty());
}

// A last, partial record is read and converted word by word as far as whole
// words go, but not counted.
TEST(ZefOpen, PartialRecordsAreReadButNotCounted) {
  Temp_Dir dir;
  const Order order = other_order(host_order());
  std::vector<uint8_t> bytes = zef_fixture::write_image(sample_image(), order);
  put_word(bytes, grp_recs, 14, order);
  put_word(bytes, syms, 30, order);
  Zef::Zef_File file = open_image(dir.write("partial.zef", bytes), true);
  ASSERT_TRUE(file);
  // 14 bytes of group records hold one whole 12-byte record, and 30 bytes of symbols hold two; the
  // rest is kept but not counted.
  EXPECT_EQ(file->Grp_Rec_Count, 1);
  EXPECT_EQ(file->Sym_Count, 2);

  const std::size_t at = word_at(bytes, syms_offset, order);
  ASSERT_EQ(file->Syms->size(), 30u);
  // The first 28 symbol bytes are seven whole words, each reversed, so byte 0 comes from at + 3
  // and byte 4 from at + 7. Bytes 28 and 29 make no whole word and stay as stored.
  for (std::size_t i = 0; i < 28; ++i)
    EXPECT_EQ((*file->Syms)[i], bytes[at + (i / 4) * 4 + 3 - i % 4])
        << "byte " << i;
  EXPECT_EQ((*file->Syms)[28], bytes[at + 28]);
  EXPECT_EQ((*file->Syms)[29], bytes[at + 29]);
  const std::size_t grp_at = word_at(bytes, grp_recs_offset, order);
  ASSERT_EQ(file->Grp_Recs.size(), 14u);
  EXPECT_EQ(file->Grp_Recs[12], bytes[grp_at + 12]);
  EXPECT_EQ(file->Grp_Recs[13], bytes[grp_at + 13]);
}

// Ways in which a file is no readable image. Each is applied to an image in
// either order; the reader must refuse it without a large allocation and
// leave File as it was.
struct Damage {
  const char *what;
  // It takes the image's order so that any header word it writes reads as the intended number.
  std::function<void(std::vector<uint8_t> &, Order)> apply;
};

// The cases are: files shorter than the 48-byte header; a header whose areas lie past the end;
// magics of neither order; areas reaching past the end, as group data at size - 4 with its 5
// bytes; offsets and sizes negative as int32_t (0x80000000, 0xFFFFFFFF), where a negative offset
// is refused even for an empty area; sizes near 2^31; and 0x7FFFFFF0 + 0x7FFFFFF0 = 0xFFFFFFE0,
// above the largest int32_t.
const Damage damages[] = {
    {"empty file", [](auto &b, Order) { b.clear(); }},
    {"47 bytes", [](auto &b, Order) { b.resize(47); }},
    {"header only", [](auto &b, Order) { b.resize(48); }},
    {"magic zero", [](auto &b, Order) { b[2] = b[3] = 0; }},
    {"magic 1616", [](auto &b, Order) { b[2] = b[3] = 0x16; }},
    {"last name byte cut off", [](auto &b, Order) { b.pop_back(); }},
    {"group records past the end",
     [](auto &b, Order o) { put_word(b, grp_recs, uint32_t(b.size()), o); }},
    {"group data past the end",
     [](auto &b, Order o) {
       put_word(b, grps_offset, uint32_t(b.size()) - 4, o);
     }},
    {"symbols past the end",
     [](auto &b, Order o) {
       put_word(b, syms_offset, uint32_t(b.size()) - 12, o);
     }},
    {"names one byte past the end",
     [](auto &b, Order o) { put_word(b, strs, word_at(b, strs, o) + 1, o); }},
    {"negative group records offset",
     [](auto &b, Order o) { put_word(b, grp_recs_offset, 0x80000000, o); }},
    {"negative offset of an empty area",
     [](auto &b, Order o) {
       put_word(b, grps_offset, 0xFFFFFFFF, o);
       put_word(b, grps, 0, o);
     }},
    {"negative size",
     [](auto &b, Order o) { put_word(b, grps, 0xFFFFFFFF, o); }},
    {"forged huge symbol area",
     [](auto &b, Order o) { put_word(b, syms, 0x7FFFFFFF, o); }},
    {"forged huge name table",
     [](auto &b, Order o) {
       put_word(b, strs_offset, 0, o);
       put_word(b, strs, 0x7FFFFFF0, o);
     }},
    {"offset and size overflowing 32 bits",
     [](auto &b, Order o) {
       put_word(b, grps_offset, 0x7FFFFFF0, o);
       put_word(b, grps, 0x7FFFFFF0, o);
     }},
};

// Each damage refuses the image, also when the file's status states more
// than the file gives: the areas then pass the check against that size, and
// the read that comes short refuses it (a reader that kept reading at the
// end would never return).
TEST(ZefOpen, DamagedImagesAreRefusedAndFileKept) {
  Temp_Dir dir;
  // EXPECT_EQ on a shared_ptr compares pointers, so after each refusal file must still hold this
  // very record, not merely an equal one.
  const Zef::Zef_File before = std::make_shared<const Zef::Zef_File_Record>();
  for (const bool overstated : {false, true}) {
    for (const Damage &damage : damages) {
      for (Order order : {Order::Big, Order::Little}) {
        SCOPED_TRACE(std::string(damage.what) + ", " + order_name(order) +
                     (overstated ? ", status overstated" : ""));
        std::vector<uint8_t> bytes =
            zef_fixture::write_image(sample_image(), order);
        damage.apply(bytes, order);
        const std::string path = dir.write("damaged.zef", bytes);
        std::optional<overstated_size::Overstated_Status> status;
        if (overstated)
          status.emplace(path);
        Zef::Zef_File file = before;
        // The watch is reset before each open, so largest() covers that open alone and must stay
        // below 1 MiB.
        allocation_watch::reset();
        {
          // The limit has its own scope so that it covers the open and ends before the checks.
          const test_support::Call_Limit limit(10);
          EXPECT_THROW(Zef::Open(path, true, file), Zef::BAD_ZEF_FILE);
        }
        EXPECT_LT(allocation_watch::largest(), std::size_t(1) << 20)
            << "allocation by a forged size";
        EXPECT_EQ(file, before);
        if (status) {
          EXPECT_EQ(status->Given(), 1);
        }
      }
    }
  }
}

// An image whose status states more than the file gives, but whose areas
// all lie in what it gives, reads as the same image.
TEST_P(ZefOpenInOrder, AnImageShorterThanItsStatusReadsAsTheFileIs) {
  const std::string path = dir.write(
      "sample.zef", zef_fixture::write_image(sample_image(), GetParam()));
  const Zef::Zef_File plain = open_image(path, true);
  ASSERT_TRUE(plain);
  const overstated_size::Overstated_Status status(path);
  Zef::Zef_File file;
  {
    const test_support::Call_Limit limit(10);
    file = open_image(path, true);
  }
  EXPECT_EQ(status.Given(), 1);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Header.z_entry, plain->Header.z_entry);
  EXPECT_EQ(file->Grp_Recs, plain->Grp_Recs);
  EXPECT_EQ(file->Grps, plain->Grps);
  EXPECT_EQ(file->Syms, plain->Syms);
  EXPECT_EQ(file->Strs, plain->Strs);
  EXPECT_EQ(file->Sym_Count, plain->Sym_Count);
}

// Three rounds each open a good image and then a 47-byte one, and afterwards the count of open
// descriptors equals the count before.
TEST(ZefOpen, EveryOpenClosesItsImageFile) {
  Temp_Dir dir;
  std::vector<uint8_t> good =
      zef_fixture::write_image(sample_image(), Order::Big);
  std::vector<uint8_t> damaged = good;
  damaged.resize(47);
  const std::string good_path = dir.write("good.zef", good);
  const std::string damaged_path = dir.write("damaged.zef", damaged);
  const std::size_t before = open_descriptors();
  for (int round = 0; round < 3; ++round) {
    Zef::Zef_File file;
    EXPECT_NO_THROW(Zef::Open(good_path, true, file));
    EXPECT_NE(file, nullptr);
    EXPECT_THROW(Zef::Open(damaged_path, true, file), Zef::BAD_ZEF_FILE);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(ZefOpen, DirectoryIsNoImage) {
  Temp_Dir dir;
  Zef::Zef_File file;
  EXPECT_THROW(Zef::Open(dir.path().string(), true, file), Zef::BAD_ZEF_FILE);
  EXPECT_EQ(file, nullptr);
}

// A system error at the close is one at the open: the image read before it
// is dropped.
TEST(ZefOpen, AFileThatCannotBeOpenedOrClosedIsReportedAndFileKept) {
  Temp_Dir dir;
  const std::string absent = (dir.path() / "absent.zef").string();
  const std::string good = dir.write(
      "good.zef", zef_fixture::write_image(sample_image(), Order::Big));
  const Zef::Zef_File earlier = std::make_shared<const Zef::Zef_File_Record>();
  const std::size_t descriptors = open_descriptors();
  for (const std::string &path : {absent, good}) {
    // A null file and an earlier non-null one are both tried, to show that neither kind is
    // replaced.
    for (const Zef::Zef_File &initial : {Zef::Zef_File(), earlier}) {
      SCOPED_TRACE(path);
      const bool close_fails = path == good;
      if (close_fails)
        failing_close::Arm(path);
      Zef::Zef_File file = initial;
      testing::internal::CaptureStdout();
      EXPECT_NO_THROW(Zef::Open(path, true, file));
      EXPECT_EQ(testing::internal::GetCapturedStdout(),
                "error opening executable file: " + path + "\n");
      EXPECT_EQ(file, initial);
      EXPECT_EQ(failing_close::Failed(), close_fails ? 1 : 0);
    }
  }
  EXPECT_EQ(open_descriptors(), descriptors);
}

} // namespace
