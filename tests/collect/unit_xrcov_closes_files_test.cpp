// Every host file that a transfer opens is closed again, whichever way the
// transfer ends: counted as the descriptors the process holds before and
// after a download or an upload.
#include <functional>

#include "tests/support/open_descriptors.h"
#include "xrcov_fixture.h"

namespace {

using namespace collect_test;
using test_support::open_descriptors;

class Xrcov_Closes_Files_Test : public Xrcov_Test {
protected:
  // Runs Action and tells what it raised; the process must hold as many
  // descriptors afterwards as before.
  static std::string raised_keeping_descriptors(Outcome (*action)()) {
    const std::size_t before = open_descriptors();
    const Outcome o = action();
    EXPECT_EQ(before, open_descriptors()) << o.output;
    return o.raised;
  }
};

// The ways an entry of ORVO_PRODUCT_EXE_WRITE ends, with its file opened in
// the dry run and again in the real pass, or missing.
TEST_F(Xrcov_Closes_Files_Test, EveryEndOfAnInputTransferClosesItsFile) {
  const struct {
    const char *what;
    const char *file;
    std::function<void()> arrange;
    const char *raised;
  } cases[] = {
      {"transferred", "in.dat", [] {}, ""},
      {"empty file", "empty.dat", [] {}, ""},
      {"missing file", "missing.dat", [] {}, ""},
      {"no regular file", "dir", [] {}, ""},
      {"no area", "in.dat", [] { fake_cmds::undefine("IN"); }, ""},
      {"no capacity", "in.dat", [] { fake_cmds::undefine("IN__MAX"); },
       "EXIT_DAEMON_QUIETLY"},
      {"capacity unreadable", "in.dat",
       [] { fake_cmds::fail_reads(symbol("IN__MAX"), 4); },
       "BAD_COV_TARGET_READ"},
      {"file too large", "large.dat", [] {}, "EXIT_DAEMON_QUIETLY"},
      {"file too large, reports off", "large.dat", [] { download(); }, ""},
      {"target write fails", "in.dat",
       [] { fake_cmds::fail_writes(0x10000 + 496, 1); },
       "BAD_COV_TARGET_WRITE"},
      {"no size word", "in.dat", [] { fake_cmds::undefine("IN__SIZE"); }, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    area("IN", 0x10000, 1200, 1000);
    write_bytes("in.dat", pattern_bytes(1000));
    write_bytes("large.dat", pattern_bytes(1001));
    write_bytes("empty.dat", {});
    std::filesystem::create_directory("dir");
    lists(std::string("IN:") + c.file);
    c.arrange();
    EXPECT_EQ(c.raised, raised_keeping_descriptors(download));
  }
}

// Each entry of ORVO_PRODUCT_EXE_READ opens its file in the download's dry
// run and again in the upload.
TEST_F(Xrcov_Closes_Files_Test, EveryEndOfAnOutputTransferClosesItsFile) {
  const struct {
    const char *what;
    const char *list;
    std::function<void()> arrange;
    const char *raised_by_upload;
  } cases[] = {
      {"transferred", "A:a.dat:B:b.dat:C:c.dat", [] {}, ""},
      {"size zero", "A:a.dat:B:b.dat:C:c.dat",
       [] { fake_cmds::put_word(symbol("B__SIZE"), 0); }, ""},
      {"area unreadable", "A:a.dat:B:b.dat:C:c.dat",
       [] { fake_cmds::fail_reads(0x20000 + 496, 1); }, ""},
      {"host file full", "A:a.dat:B:/dev/full:C:c.dat", [] {},
       "EXIT_DAEMON_QUIETLY"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.list).find("/dev/full") != std::string::npos &&
        !std::filesystem::exists("/dev/full"))
      continue;
    SetUp();
    area("A", 0x10000, 16, std::nullopt, 16);
    area("B", 0x20000, 1200, std::nullopt, 1000);
    area("C", 0x30000, 600, std::nullopt, 600);
    lists(std::nullopt, c.list);
    c.arrange();
    EXPECT_EQ("", raised_keeping_descriptors(download));
    EXPECT_EQ(c.raised_by_upload, raised_keeping_descriptors(upload));
  }
}

} // namespace
