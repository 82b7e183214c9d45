// The one place where values change between host and target byte order.
//
// A "raw" value is one whose bytes in host memory are the bytes as they stand
// in target memory (what a memory read into a host variable delivers).
// To_Host assembles the number from those bytes in the target's byte order;
// To_Target lays a host number out as bytes in the target's byte order. Both
// work byte by byte, so they are right on a host of either byte order; on a
// little-endian host with a big-endian target they reverse the bytes.
#pragma once

#include <cstdint>

#include "common/target_description.h"

namespace Target_Conversions {

int32_t To_Host(int32_t raw);    // signed 32-bit integer
int32_t To_Target(int32_t value);
uint32_t To_Host_Address(uint32_t raw);  // 32-bit address
uint32_t To_Target_Address(uint32_t value);
int16_t To_Host(int16_t raw);    // signed 16-bit integer
int16_t To_Target(int16_t value);
uint16_t To_Host(uint16_t raw);  // unsigned 16-bit integer
uint16_t To_Target(uint16_t value);
uint8_t To_Host(uint8_t raw);    // one byte: always unchanged
uint8_t To_Target(uint8_t value);

// Target-order bytes at P as a host number, and a host number written to P as
// target-order bytes.
uint32_t Load_Word(const uint8_t *p);
void Store_Word(uint8_t *p, uint32_t value);
uint16_t Load_Half(const uint8_t *p);
void Store_Half(uint8_t *p, uint16_t value);

} // namespace Target_Conversions
