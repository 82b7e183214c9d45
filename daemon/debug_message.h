// One debugger message: a 32-bit kind tag at byte 0 and the kind's fields
// after it, every integer in host byte order. The storage holds the largest
// kind (530 bytes); a message travels as the first 512 bytes of it at most.
// Fields are read and written at byte offsets, never through a cast.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/project_error.h"

// A field of a message layout: where it lies and how wide it is.
struct Word_Field {
  std::size_t Offset;
};
struct Half_Field {
  std::size_t Offset;
};
struct Byte_Field {
  std::size_t Offset;
};
struct Area_Field {
  std::size_t Offset;
  std::size_t Length;
};

// The bytes of a channel block.
constexpr std::size_t Block_Bytes = 512;

class Debug_Message {
public:
  // Enough for the largest kind, DMSG_WRITE_FREGS.
  static constexpr std::size_t Storage_Bytes = 530;

  // Zero-filled.
  Debug_Message() = default;

  int32_t Tag() const { return Get(Word_Field{0}); }

  int32_t Get(Word_Field f) const { return Read<int32_t>(f.Offset); }
  int16_t Get(Half_Field f) const { return Read<int16_t>(f.Offset); }
  uint8_t Get(Byte_Field f) const { return Read<uint8_t>(f.Offset); }
  std::span<const uint8_t> Get(Area_Field f) const {
    Check(f.Offset, f.Length);
    return {bytes_.data() + f.Offset, f.Length};
  }

  void Set(Word_Field f, int32_t value) { Write(f.Offset, value); }
  void Set(Half_Field f, int16_t value) { Write(f.Offset, value); }
  void Set(Byte_Field f, uint8_t value) { Write(f.Offset, value); }
  std::span<uint8_t> Area(Area_Field f) {
    Check(f.Offset, f.Length);
    return {bytes_.data() + f.Offset, f.Length};
  }

  // The whole storage, for the channel and the replay file.
  uint8_t *Data() { return bytes_.data(); }
  const uint8_t *Data() const { return bytes_.data(); }

private:
  static void Check(std::size_t offset, std::size_t length) {
    if (offset > Storage_Bytes || length > Storage_Bytes - offset)
      throw Constraint_Error("field outside the message");
  }
  template <typename T> T Read(std::size_t offset) const {
    Check(offset, sizeof(T));
    T value;
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }
  template <typename T> void Write(std::size_t offset, T value) {
    Check(offset, sizeof(T));
    std::memcpy(bytes_.data() + offset, &value, sizeof(T));
  }

  std::array<uint8_t, Storage_Bytes> bytes_{};
};
