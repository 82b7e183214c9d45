// Text fields of requests: a name up to its NUL, a command with it.
#include <gtest/gtest.h>

#include <algorithm>

#include "daemon/deb_comm.h"
#include "daemon/message_layouts.h"

namespace {

using Deb_Comm::Command_Field;
using Deb_Comm::Name_Field;
using Deb_Comm::Nul_Index;

// The text is copied from the start of the dgs_name area; the rest of the block keeps the contents
// of a newly made Debug_Message.
Debug_Message With_Text(std::string_view text) {
  Debug_Message request;
  std::ranges::copy(text, request.Area(Layout::dgs_name).begin());
  return request;
}

TEST(RequestText, ANameEndsBeforeItsNul) {
  const Debug_Message request = With_Text(std::string("main\0junk", 9));
  // Nul_Index counts up to and including the NUL: "main\0" gives 5, an empty field gives 1, and a
  // 496-byte field without NUL gives 496.
  EXPECT_EQ(Nul_Index(request, Layout::dgs_name), 5u);
  EXPECT_EQ(Name_Field(request, Layout::dgs_name), "main");
  // Command_Field keeps the NUL, while Name_Field ends before it.
  EXPECT_EQ(Command_Field(request, Layout::dgs_name), std::string("main\0", 5));
}

TEST(RequestText, AnEmptyFieldGivesTheEmptyName) {
  const Debug_Message request;
  EXPECT_EQ(Nul_Index(request, Layout::dgs_name), 1u);
  EXPECT_EQ(Name_Field(request, Layout::dgs_name), "");
  EXPECT_EQ(Command_Field(request, Layout::dgs_name), std::string(1, '\0'));
}

TEST(RequestText, AFieldWithoutNulGivesItsFirst495ForANameAndAllForACommand) {
  const Debug_Message request = With_Text(std::string(496, 'x'));
  EXPECT_EQ(Nul_Index(request, Layout::dgs_name), 496u);
  // With no NUL, a name is cut to 495 bytes, one fewer than the 496 that Command_Field returns.
  EXPECT_EQ(Name_Field(request, Layout::dgs_name), std::string(495, 'x'));
  EXPECT_EQ(Command_Field(request, Layout::dgs_name), std::string(496, 'x'));
}

TEST(RequestText, FieldsAtOtherOffsets) {
  Debug_Message request;
  request.Area(Layout::datt_file)[0] = 'a';
  request.Area(Layout::datt_file)[1] = 'b';
  EXPECT_EQ(Name_Field(request, Layout::datt_file), "ab");
  // Text written at datt_file leaves the dgri_file area reading as the empty name.
  EXPECT_EQ(Name_Field(request, Layout::dgri_file), "");
}

} // namespace
