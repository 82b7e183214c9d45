/*
 * Builds a table of message kinds from message_kinds.def, one row per kind in the file's order,
 * and answers every query about a tag by binary search over it. Position_Of is the lookup the
 * other queries go through, so each of them raises INVALID_KIND for an unknown tag before any row
 * is read. Init_Body validates the tag, writes it at byte 0, zeroes the kind's status byte when it
 * has one, and then writes the defaults from the row's trailing columns through a switch generated
 * from the same file.
 */
#include "daemon/debug_messages.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace Debug_Messages {

namespace {

// A default of a kind: Count bytes of Value from Offset, or a word.
struct Field_Default {
  // First byte written; for a word, the word's offset.
  std::size_t Offset;
  // Bytes to fill; ignored for a word, which is always 4 bytes.
  std::size_t Count;
  int32_t Value;
  bool Is_Word;
};
constexpr Field_Default Word_At(std::size_t offset, int32_t value) {
  return {offset, 4, value, true};
}
constexpr Field_Default Bytes_At(std::size_t offset, std::size_t count,
                                 uint8_t value) {
  return {offset, count, value, false};
}

// One kind: Bytes is its message size including the tag, and Status is the offset of its status
// byte, or negative when it has none.
struct Kind_Row {
  int32_t Tag;
  int32_t Bytes;
  Direction Sent_By;
  int Status;
  std::string_view Image;
};

using enum Direction;

constexpr std::array<Kind_Row, Kind_Count> Rows{{
#define DMSG_KIND(kind, tag, bytes, direction, status, ...)                    \
  {tag, bytes, direction, status, #kind},
#include "daemon/message_kinds.def"
#undef DMSG_KIND
}};

// lower_bound and binary_search below depend on this order, so a .def file with tags out of order
// fails to compile.
static_assert(std::ranges::is_sorted(Rows, {}, &Kind_Row::Tag),
              "tags ascend with positions");

// A byte default writes the same value into Count consecutive bytes. For example, Bytes_At(12, 3,
// 0xFF) sets bytes 12, 13 and 14 to 0xFF.
void Apply(Debug_Message &message, std::initializer_list<Field_Default> list) {
  for (const Field_Default &d : list) {
    if (d.Is_Word)
      message.Set(Word_Field{d.Offset}, d.Value);
    else
      for (std::size_t i = 0; i < d.Count; ++i)
        message.Set(Byte_Field{d.Offset + i}, static_cast<uint8_t>(d.Value));
  }
}

// Each DMSG_KIND entry becomes one case, so a kind with no trailing columns applies an empty list
// and writes nothing.
void Apply_Defaults(Debug_Message &message, int32_t tag) {
  switch (tag) {
#define DMSG_KIND(kind, tag, bytes, direction, status, reply, handler, ...)    \
  case tag:                                                                    \
    Apply(message, {__VA_ARGS__});                                             \
    break;
#include "daemon/message_kinds.def"
#undef DMSG_KIND
  }
}

const Kind_Row &Row(int32_t tag) { return Rows[Position_Of(tag)]; }

} // namespace

bool Is_Kind(int32_t tag) {
  return std::ranges::binary_search(Rows, tag, {}, &Kind_Row::Tag);
}

// lower_bound returns the first row whose tag is not less than the one asked for, so a row with a
// different tag, or the end of the table, means the tag is absent.
int Position_Of(int32_t tag) {
  auto found = std::ranges::lower_bound(Rows, tag, {}, &Kind_Row::Tag);
  if (found == Rows.end() || found->Tag != tag)
    throw INVALID_KIND();
  return static_cast<int>(found - Rows.begin());
}

int32_t Body_Size(int32_t tag) { return Row(tag).Bytes; }

int32_t Record_Body_Size(const Debug_Message &message) {
  return Body_Size(message.Tag());
}

void Init_Body(Debug_Message &message, int32_t tag) {
  const Kind_Row &row = Row(tag);
  message.Set(Word_Field{0}, tag);
  // A negative Status means no status byte; the check guards the cast to size_t, which would
  // otherwise turn -1 into a huge offset.
  if (row.Status >= 0)
    message.Set(Byte_Field{static_cast<std::size_t>(row.Status)}, 0);
  Apply_Defaults(message, tag);
}

std::string_view Kind_Image(int32_t tag) { return Row(tag).Image; }

Direction Direction_Of(int32_t tag) { return Row(tag).Sent_By; }

int Status_Offset(int32_t tag) { return Row(tag).Status; }

} // namespace Debug_Messages
