// The shared vocabulary that describes the target machine.
#pragma once

#include <cstdint>
#include <string_view>

enum Byte_Order : int32_t { LITTLE_ENDIAN_ORDER = 1, BIG_ENDIAN_ORDER = 2 };
// The design's literals are LITTLE_ENDIAN and BIG_ENDIAN; the C library
// already defines those names as macros, hence the _ORDER suffix in code.

// The target's byte order; nothing assigns it after start-up, and every two-
// and four-byte conversion reads it on each call.
extern Byte_Order Target_Byte_Order;

enum class Processor_Kind : uint8_t {
  UNKNOWN = 0,
  POWERPC601,
  POWERPC603,
  POWERPC604,
  POWERPC620,
  RS6000,
  POWERMPC860,
  POWERPC603E,
  POWERPC603EV,
  POWERPC7X0,
  POWERPC604E,
  POWERPC604EMACHV,
  POWERPC7400,
};

// The literal's own text ("POWERPC604"); "UNKNOWN" for values out of range.
std::string_view Processor_Kind_Image(Processor_Kind kind);

enum class Architecture : uint8_t {
  UNKNOWN = 0,
  M68K,
  I386,
  SPARC,
  M1750A,
  M88K,
  MIPS,
  AMD29K,
  RS6000_IS_BOGUS,
  I860,
  RH32,
  POWER,
  ALPHA,
  I960,
};

// The debugger's numbering of the integer-unit registers.
enum Register_Name : int32_t {
  R_D0 = 0,
  R_D1,
  R_D2,
  R_D3,
  R_D4,
  R_D5,
  R_D6,
  R_D7,
  R_D8,
  R_D9,
  R_D10,
  R_D11,
  R_D12,
  R_D13,
  R_D14,
  R_D15,
  R_D16,
  R_D17,
  R_D18,
  R_D19,
  R_D20,
  R_D21,
  R_D22,
  R_D23,
  R_D24,
  R_D25,
  R_D26,
  R_D27,
  R_D28,
  R_D29,
  R_D30,
  R_D31,
  R_IAR = 32,
  R_MSR = 33,
  R_CR = 34,
  R_LR = 35,
  R_CTR = 36,
  R_XER = 37,
  R_MQ = 38,
  R_TID = 39,
  R_FPSCR = 40,
};

constexpr int Register_Block_Words = 41;

// Floating-point registers R_FP0 .. R_FP31 are numbered 41 .. 72.
enum Float_Register_Name : int32_t {
  R_FP0 = 41,
  R_FP1,
  R_FP2,
  R_FP3,
  R_FP4,
  R_FP5,
  R_FP6,
  R_FP7,
  R_FP8,
  R_FP9,
  R_FP10,
  R_FP11,
  R_FP12,
  R_FP13,
  R_FP14,
  R_FP15,
  R_FP16,
  R_FP17,
  R_FP18,
  R_FP19,
  R_FP20,
  R_FP21,
  R_FP22,
  R_FP23,
  R_FP24,
  R_FP25,
  R_FP26,
  R_FP27,
  R_FP28,
  R_FP29,
  R_FP30,
  R_FP31,
};
constexpr int32_t Float_Register_Number(int n) { return R_FP0 + n; }
