// The images the runner's report lines show: addresses and elapsed times.
#include <gtest/gtest.h>

#include <chrono>

#include "runner/run_context.h"
#include "runner/run_control.h"

namespace {

TEST(HexImage, UpperCaseWithoutLeadingZeros) {
  const std::pair<uint32_t, const char *> cases[] = {
      {0, "0"},
      {0x1000, "1000"},
      {0x00100000, "100000"},
      {0xABCDEF, "ABCDEF"},
      {0xFFFFFFFF, "FFFFFFFF"},
      {0x80000000, "80000000"},
  };
  for (const auto &[word, image] : cases)
    EXPECT_EQ(Hex_Image(word), image);
}

TEST(ElapsedImage, ThreeDecimalsRoundedThreeCharactersBeforeThePoint) {
  using namespace std::chrono;
  const std::pair<system_clock::duration, const char *> cases[] = {
      {milliseconds(2500), "  2.500"},
      {milliseconds(1234500), "1234.500"},
      {microseconds(0), "  0.000"},
      {microseconds(400), "  0.000"},
      {microseconds(500), "  0.001"},
      {microseconds(499900), "  0.500"},
      {microseconds(12345678), " 12.346"},
      // Exact half milliseconds round away from zero, also where the nearest
      // binary fraction lies below the half.
      {microseconds(4500), "  0.005"},
      {microseconds(1000500), "  1.001"},
      {microseconds(-4500), " -0.005"},
      {microseconds(-1000500), " -1.001"},
      // Runs longer than the fixed-point duration could hold.
      {seconds(300000), "300000.000"},
      {hours(24 * 365 * 70), "2207520000.000"},
      // A calendar clock set back during the run.
      {milliseconds(-1500), " -1.500"},
  };
  for (const auto &[elapsed, image] : cases)
    EXPECT_EQ(Elapsed_Image(elapsed), image) << image;
}

} // namespace
