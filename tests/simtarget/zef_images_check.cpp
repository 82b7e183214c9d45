// The ZEF images written beside the examples carry the symbol values that the
// loaded modules have on the simulated target, in either byte order.
#include <stdlib.h>

#include "collect/zef.h"
#include "sim_fixture.h"

namespace simtarget_test {
namespace {

// One parameter: the example module, and whether the image checked is a little-endian one built
// here or the one written beside the example, which the big-endian cases use.
struct Image_Case {
  const char *module;
  bool little;
};

// Lets gtest name a case in its messages, such as "hello little-endian".
void PrintTo(const Image_Case &c, std::ostream *os) {
  *os << c.module << (c.little ? " little-endian" : " big-endian");
}

class Zef_Images : public Sim_Test,
                   public ::testing::WithParamInterface<Image_Case> {};

TEST_P(Zef_Images, HoldTheLoadedSymbolValues) {
  const Image_Case &c = GetParam();
  std::string module = example(std::string(c.module) + ".omf");
  std::string image = example(std::string(c.module) + ".zef");
  // A little-endian image is made afresh from the same module in the test's temporary directory; a
  // nonzero exit status fails the case before anything is loaded.
  if (c.little) {
    image = temp_dir + "/" + c.module + ".zef";
    std::string command =
        std::string(OMF2ZEF_PATH) + " --little " + module + " " + image;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // The module is loaded first so that symbol() answers with its values on the target.
  ASSERT_NE(load(module), nullptr) << wtxErrMsgGet(h);
  Zef::Zef_File file;
  Zef::Open(image, true, file);
  ASSERT_NE(file, nullptr);
  // Symbol_Name is given only an index, so the image is made current before any name is asked for.
  Zef::Set_Current(file);
  // At least five symbols, so that an empty image cannot pass through a loop of no rounds.
  ASSERT_GT(file->Sym_Count, 4);
  EXPECT_EQ(file->Header.z_entry, symbol("__start"));
  for (int32_t i = 0; i < file->Sym_Count; ++i) {
    std::string name = Zef::Symbol_Name(i);
    EXPECT_EQ(Zef::Symbol_At(*file, i).Value, symbol(name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, Zef_Images,
                         ::testing::Values(Image_Case{"hello", false},
                                           Image_Case{"hello", true},
                                           Image_Case{"two_tasks", false},
                                           Image_Case{"console_echo", true}));

} // namespace
} // namespace simtarget_test
