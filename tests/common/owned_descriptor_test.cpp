#include "common/owned_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

namespace {

// After Close the owner holds nothing: neither a second Close nor its
// destructor touches the number, which another part of the program may
// have opened again meanwhile.
TEST(OwnedDescriptor, ForgetsWhatItClosed) {
  const int owned = ::open("/dev/null", O_RDONLY);
  ASSERT_NE(owned, -1);
  std::optional<Owned_Descriptor> owner(std::in_place, owned);
  EXPECT_TRUE(owner->Close());
  EXPECT_FALSE(owner->Is_Open());
  EXPECT_EQ(owner->Get(), -1);

  // The number taken again (a new descriptor takes the lowest free one).
  const int other = ::open("/dev/null", O_RDONLY);
  ASSERT_NE(other, -1);
  if (other != owned) {
    ASSERT_EQ(::dup2(other, owned), owned);
    ::close(other);
  }
  EXPECT_TRUE(owner->Close());
  owner.reset();
  EXPECT_NE(::fcntl(owned, F_GETFD), -1) << "the new descriptor still open";
  ::close(owned);
}

} // namespace
