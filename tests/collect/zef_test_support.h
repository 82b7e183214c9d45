// Images for the reader's tests: written by the fixture writer into a
// temporary directory, and damaged byte by byte where a test needs it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/zef_image_writer.h"

namespace zef_test {

using zef_fixture::Order;

// Byte offsets of the header's words.
enum Header_Word : std::size_t {
  entry = 4,
  grp_recs_offset = 8,
  grp_recs = 12,
  grps_offset = 16,
  grps = 20,
  pdrs_offset = 24,
  pdrs = 28,
  syms_offset = 32,
  syms = 36,
  strs_offset = 40,
  strs = 44,
};

inline Order host_order() {
  return std::endian::native == std::endian::little ? Order::Little
                                                    : Order::Big;
}

inline Order other_order(Order o) {
  return o == Order::Big ? Order::Little : Order::Big;
}

inline const char *order_name(Order o) {
  return o == Order::Big ? "Big" : "Little";
}

inline uint32_t word_at(const std::vector<uint8_t> &bytes, std::size_t at,
                        Order order) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int shift = order == Order::Big ? 8 * (3 - i) : 8 * i;
    v |= uint32_t(bytes.at(at + i)) << shift;
  }
  return v;
}

inline void put_word(std::vector<uint8_t> &bytes, std::size_t at,
                     uint32_t value, Order order) {
  for (int i = 0; i < 4; ++i) {
    int shift = order == Order::Big ? 8 * (3 - i) : 8 * i;
    bytes.at(at + i) = uint8_t(value >> shift);
  }
}

// A fresh directory, removed with everything in it at the end of the test.
class Temp_Dir {
public:
  Temp_Dir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zef_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  Temp_Dir(const Temp_Dir &) = delete;
  Temp_Dir &operator=(const Temp_Dir &) = delete;
  ~Temp_Dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path &path() const { return path_; }

  std::string write(const std::string &name,
                    const std::vector<uint8_t> &bytes) const {
    std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              std::streamsize(bytes.size()));
    if (!out)
      throw std::runtime_error("cannot write " + file.string());
    return file.string();
  }

private:
  std::filesystem::path path_;
};

// An image with every area filled: two group records, group data of an odd
// length (so the symbol records that follow are not word aligned), and
// symbols including one with an empty name.
inline zef_fixture::Image sample_image() {
  zef_fixture::Image image;
  image.target = 0x2A;
  image.endian_flag = 0x01;
  image.entry = 0x01020304;
  image.group_records = {{0x10203040, 0x50607080, 0x90A0B0C0},
                         {0x00000001, 0xFFFFFFFE, 0x7FFFFFFF}};
  image.group_data = {0x01, 0x02, 0x03, 0x04, 0x05};
  image.symbols = {{"__start", 0x00100000, 0x11},
                   {"", 0x00100010, 0x22},
                   {"AUTO_TRACE", 0x00200000, 0x33},
                   {"main", 0x80000004, 0x44}};
  return image;
}

} // namespace zef_test
