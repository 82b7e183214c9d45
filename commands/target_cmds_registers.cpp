// General and floating-point registers of a target task.
#include <algorithm>
#include <array>

#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/target_conversions.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

namespace {

// What the client's floating read fills: 33 eight-byte entries.
constexpr std::size_t Client_Float_Image_Bytes = 264;
// 32 registers of 8 bytes fill offsets 0 to 255, so the status word begins at 256.
constexpr std::size_t Float_Status_Offset = 256;
// Register numbers 0 to 255 are accepted. Any other number returns -1 with no client call.
constexpr int32_t Highest_Register_Number = 255;

} // namespace

int32_t Read_Registers(int32_t task, uint32_t /*ignored*/,
                       Register_Block &block) {
  // The client fills a zeroed local block, which is then copied whole. block is therefore
  // overwritten even when the read fails.
  Register_Block read{};
  const int32_t result =
      Vw_Binding::vw_read_target_registers(Resolve_Task(task), read.data());
  block = read;
  return Status_Of(result);
}

int32_t Write_Register(int32_t task, int32_t number, uint32_t value) {
  if (number < 0 || number > Highest_Register_Number)
    return -1;
  return Status_Of(
      Vw_Binding::vw_write_target_register(number, value, Resolve_Task(task)));
}

int32_t Write_Registers(int32_t task, const Register_Block &block) {
  const int32_t resolved = Resolve_Task(task);
  int32_t status = 0;
  // Every register is written even after one write fails. The result is -1 if any write failed.
  for (int32_t number = 0; number < Register_Block_Words; ++number)
    if (Vw_Binding::vw_write_target_register(
            number, block[static_cast<std::size_t>(number)], resolved) != 0)
      status = -1;
  return status;
}

int32_t Read_Float_Registers(int32_t task, Float_Register_Set &set) {
  std::array<uint8_t, Client_Float_Image_Bytes> image{};
  const int32_t result =
      Vw_Binding::vw_read_fregs(image.data(), Resolve_Task(task));
  // Only the first set.size() bytes of the 264-byte client image are copied. set is written even
  // when the read failed.
  std::copy_n(image.begin(), set.size(), set.begin());
  return Status_Of(result);
}

int32_t Write_Float_Register(int32_t task, int32_t number, uint32_t extra_word,
                             const std::array<uint8_t, 8> &value) {
  const std::array<uint8_t, 8> image = value;
  return Status_Of(Vw_Binding::vw_write_funit_reg(
      number, extra_word, image.data(), Resolve_Task(task)));
}

int32_t Write_Float_Registers(int32_t task, const Float_Register_Set &set) {
  const int32_t resolved = Resolve_Task(task);
  int32_t status = 0;
  // Register R_FP0 + k takes bytes 8k to 8k + 7 of the set. For example, R_FP0 + 3 is sent from
  // offset 24.
  for (int32_t number = R_FP0; number <= R_FP31; ++number)
    if (Vw_Binding::vw_write_funit_reg(
            number, 0, set.data() + 8 * (number - R_FP0), resolved) != 0)
      status = -1;
  // The status word is 4 bytes at the end of the set; the client takes the
  // first 4 of an eight-byte image.
  std::array<uint8_t, 8> status_image{};
  // The last 4 bytes of status_image stay zero.
  std::copy_n(set.begin() + Float_Status_Offset, 4, status_image.begin());
  if (Vw_Binding::vw_write_funit_reg(R_FPSCR, 0, status_image.data(),
                                     resolved) != 0)
    status = -1;
  return status;
}

int32_t Read_Register(int32_t task, int32_t number, uint32_t &value) {
  // The result is 0 whatever the client returned; a failed read is not reported.
  value = Target_Conversions::To_Host_Address(
      Vw_Binding::vw_read_register(Resolve_Task(task), number));
  return 0;
}

} // namespace Target_Cmds
