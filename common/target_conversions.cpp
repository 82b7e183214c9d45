#include "common/target_conversions.h"

#include <cstring>

namespace Target_Conversions {

uint32_t Load_Word(const uint8_t *p) {
  if (Target_Byte_Order == BIG_ENDIAN_ORDER)
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
           uint32_t(p[3]);
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 |
         uint32_t(p[0]);
}

void Store_Word(uint8_t *p, uint32_t value) {
  if (Target_Byte_Order == BIG_ENDIAN_ORDER) {
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
  } else {
    p[3] = uint8_t(value >> 24);
    p[2] = uint8_t(value >> 16);
    p[1] = uint8_t(value >> 8);
    p[0] = uint8_t(value);
  }
}

uint16_t Load_Half(const uint8_t *p) {
  if (Target_Byte_Order == BIG_ENDIAN_ORDER)
    return uint16_t(p[0] << 8 | p[1]);
  return uint16_t(p[1] << 8 | p[0]);
}

void Store_Half(uint8_t *p, uint16_t value) {
  if (Target_Byte_Order == BIG_ENDIAN_ORDER) {
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
  } else {
    p[1] = uint8_t(value >> 8);
    p[0] = uint8_t(value);
  }
}

namespace {
template <typename T> T host_from_raw(T raw) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &raw, sizeof(T));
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

} // namespace Target_Conversions
