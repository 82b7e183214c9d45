// The one place where values change between host and target byte order.
//
// A "raw" value is one whose bytes in host memory are the bytes as they stand
// in target memory (what a memory read into a host variable delivers).
// To_Host assembles the number from those bytes in the target's byte order;
// To_Target lays a host number out as bytes in the target's byte order. Both
// go through the C library's byte-order conversions, so they are right on a
// host of either byte order; on a little-endian host with a big-endian target
// they reverse the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/target_description.h"

namespace Target_Conversions {

int32_t To_Host(int32_t raw); // signed 32-bit integer
int32_t To_Target(int32_t value);
uint32_t To_Host_Address(uint32_t raw); // 32-bit address
uint32_t To_Target_Address(uint32_t value);
int16_t To_Host(int16_t raw); // signed 16-bit integer
int16_t To_Target(int16_t value);
uint16_t To_Host(uint16_t raw); // unsigned 16-bit integer
uint16_t To_Target(uint16_t value);
uint8_t To_Host(uint8_t raw); // one byte: always unchanged
uint8_t To_Target(uint8_t value);

// Further kinds that neither program uses.
uint32_t To_Host(uint32_t raw); // unsigned 32-bit integer
uint32_t To_Target(uint32_t value);
char32_t To_Host(char32_t raw); // 32-bit character
char32_t To_Target(char32_t value);
int8_t To_Host(int8_t raw); // the one-byte kinds: unchanged
int8_t To_Target(int8_t value);
char To_Host(char raw);
char To_Target(char value);
bool To_Host(bool raw);
bool To_Target(bool value);
std::byte To_Host(std::byte raw);
std::byte To_Target(std::byte value);
float To_Host(float raw); // a 4-byte and an 8-byte kind: unchanged
float To_Target(float value);
double To_Host(double raw);
double To_Target(double value);
std::vector<uint8_t>
To_Host(std::vector<uint8_t> raw); // a byte array: unchanged
std::vector<uint8_t> To_Target(std::vector<uint8_t> value);

// The mapped 32-bit kind: values from Mapped_Fixed_First to
// Mapped_Fixed_Last (the standard descriptors) stand for themselves, as
// signed 32-bit numbers; any other value passes through the host's list
// (Host_File_Map) when it holds a pair for it, and stands for itself
// otherwise.
constexpr int32_t Mapped_Fixed_First = 0;
constexpr int32_t Mapped_Fixed_Last = 2;
int32_t To_Host_Mapped(int32_t raw);
int32_t To_Target_Mapped(int32_t value);

// Target-order bytes at P as a host number, and a host number written to P as
// target-order bytes.
uint32_t Load_Word(const uint8_t *p);
void Store_Word(uint8_t *p, uint32_t value);
uint16_t Load_Half(const uint8_t *p);
void Store_Half(uint8_t *p, uint16_t value);

} // namespace Target_Conversions
