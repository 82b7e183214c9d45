/*
 * Converts 16- and 32-bit values between target byte order and host numbers, reading
 * Target_Byte_Order on each call. Load and Store work on byte pointers through the C library's
 * byte-order functions. The To_Host and To_Target overloads copy a value's bytes into a small
 * buffer and pass it through Load or Store; one-byte, floating and byte-vector kinds come back
 * unchanged. The mapped kind adds a lookup in Host_File_Map for values outside the standard
 * descriptor range.
 */
#include "common/target_conversions.h"

#include <endian.h>

#include <cstring>

#include "common/host_file_map.h"

namespace Target_Conversions {

uint32_t Load_Word(const uint8_t *p) {
  uint32_t raw;
  // memcpy reads the four bytes at any alignment; any order other than big-endian is taken as
  // little-endian.
  std::memcpy(&raw, p, 4);
  return Target_Byte_Order == BIG_ENDIAN_ORDER ? be32toh(raw) : le32toh(raw);
}

void Store_Word(uint8_t *p, uint32_t value) {
  const uint32_t raw =
      Target_Byte_Order == BIG_ENDIAN_ORDER ? htobe32(value) : htole32(value);
  std::memcpy(p, &raw, 4);
}

uint16_t Load_Half(const uint8_t *p) {
  uint16_t raw;
  std::memcpy(&raw, p, 2);
  return Target_Byte_Order == BIG_ENDIAN_ORDER ? be16toh(raw) : le16toh(raw);
}

void Store_Half(uint8_t *p, uint16_t value) {
  const uint16_t raw =
      Target_Byte_Order == BIG_ENDIAN_ORDER ? htobe16(value) : htole16(value);
  std::memcpy(p, &raw, 2);
}

namespace {
template <typename T> T host_from_raw(T raw) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &raw, sizeof(T));
  // Only 4- and 2-byte kinds reach here. Example: on a little-endian host with a big-endian
  // target, raw 0x01000000 (bytes 00 00 00 01) comes back as 1.
  if constexpr (sizeof(T) == 4) {
    return static_cast<T>(Load_Word(bytes));
  } else {
    return static_cast<T>(Load_Half(bytes));
  }
}

template <typename T> T raw_from_host(T value) {
  uint8_t bytes[sizeof(T)];
  if constexpr (sizeof(T) == 4) {
    Store_Word(bytes, static_cast<uint32_t>(value));
  } else {
    Store_Half(bytes, static_cast<uint16_t>(value));
  }
  T raw;
  std::memcpy(&raw, bytes, sizeof(T));
  return raw;
}
} // namespace

int32_t To_Host(int32_t raw) { return host_from_raw(raw); }
int32_t To_Target(int32_t value) { return raw_from_host(value); }
uint32_t To_Host_Address(uint32_t raw) { return host_from_raw(raw); }
uint32_t To_Target_Address(uint32_t value) { return raw_from_host(value); }
int16_t To_Host(int16_t raw) { return host_from_raw(raw); }
int16_t To_Target(int16_t value) { return raw_from_host(value); }
uint16_t To_Host(uint16_t raw) { return host_from_raw(raw); }
uint16_t To_Target(uint16_t value) { return raw_from_host(value); }
uint8_t To_Host(uint8_t raw) { return raw; }
uint8_t To_Target(uint8_t value) { return value; }

uint32_t To_Host(uint32_t raw) { return host_from_raw(raw); }
uint32_t To_Target(uint32_t value) { return raw_from_host(value); }
char32_t To_Host(char32_t raw) { return host_from_raw(raw); }
char32_t To_Target(char32_t value) { return raw_from_host(value); }
int8_t To_Host(int8_t raw) { return raw; }
int8_t To_Target(int8_t value) { return value; }
char To_Host(char raw) { return raw; }
char To_Target(char value) { return value; }
bool To_Host(bool raw) { return raw; }
bool To_Target(bool value) { return value; }
std::byte To_Host(std::byte raw) { return raw; }
std::byte To_Target(std::byte value) { return value; }
float To_Host(float raw) { return raw; }
float To_Target(float value) { return value; }
double To_Host(double raw) { return raw; }
double To_Target(double value) { return value; }
std::vector<uint8_t> To_Host(std::vector<uint8_t> raw) { return raw; }
std::vector<uint8_t> To_Target(std::vector<uint8_t> value) { return value; }

namespace {
bool in_fixed_range(int32_t value) {
  return value >= Mapped_Fixed_First && value <= Mapped_Fixed_Last;
}
} // namespace

// The raw value is converted first and the range test runs on the host number; a value with no
// pair in Host_File_Map comes back as it is, so 7 with no pair stays 7.
int32_t To_Host_Mapped(int32_t raw) {
  const int32_t value = To_Host(raw);
  if (in_fixed_range(value))
    return value;
  return Host_File_Map::Host_Of(value).value_or(value);
}

// Here the test runs before conversion, so 0 to 2 go straight out; any other descriptor is swapped
// for its target pair, when there is one, and then converted.
int32_t To_Target_Mapped(int32_t value) {
  if (in_fixed_range(value))
    return To_Target(value);
  return To_Target(Host_File_Map::Target_Of(value).value_or(value));
}

} // namespace Target_Conversions
