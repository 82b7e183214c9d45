// Register access of the target-server client: moves a task's registers
// between the target server's register sets and the register block and
// floating form.
#include <array>
#include <cstdio>
#include <cstring>

#include "target_client/ppc_regs.h"
#include "target_client/vw_client_internal.h"
#include "target_client/vw_task_rule.h"

namespace Vw_Target {

namespace {

// CPU type numbers of the two MIPS processors, whose general registers are
// paired with a sign word just below them.
constexpr int32_t Cpu_Mips_R3000 = 41;
constexpr int32_t Cpu_Mips_R4000 = 44;
// vw_write_funit_reg accepts numbers from the FPSCR through R_FP31.
constexpr int32_t First_Float_Unit_Number = R_FPSCR;

// Reads size bytes of register set kind, from offset 0; true unless wtxRegsGet gives WTX_ERROR.
bool read_set(int32_t task, uint32_t kind, uint8_t *buffer, uint32_t size) {
  const WTX_CONTEXT context = task_context(task);
  return wtxRegsGet(wtx_handle, &context, kind, 0, size, buffer) != WTX_ERROR;
}

// wtxRegsSet's result is dropped, so the writers below return 0 whatever it gave.
void write_set(int32_t task, uint32_t kind, const uint8_t *buffer,
               uint32_t size) {
  const WTX_CONTEXT context = task_context(task);
  wtxRegsSet(wtx_handle, &context, kind, 0, size, buffer);
}

// Copies raw at byte offset 4*word in host byte order, with no conversion.
void put_raw_word(Ppc_Regs::General_Set &set, int32_t word, uint32_t raw) {
  std::memcpy(set.data() + 4 * word, &raw, 4);
}

} // namespace

void make_task_context(WTX_CONTEXT *context, int32_t task) {
  *context = task_context(task);
}

// A closed connection or a failed read gives 0, since the set is zero-filled first.
uint32_t read_fpscr(int32_t task) {
  if (!connection_open)
    return 0;
  Ppc_Regs::Floating_Set set{};
  if (!read_set(task, WTX_REG_SET_FPU, set.data(), set.size()))
    set.fill(0);
  uint32_t raw = 0;
  std::memcpy(&raw, set.data() + Ppc_Regs::Fpscr_Offset, 4);
  return raw;
}

// A failed read is printed and the block is built from zeros; 0 is still returned. The FPSCR comes
// from the FPU set, read on its own.
int32_t vw_read_target_registers(int32_t task, uint32_t *block) {
  if (!connection_open)
    return -1;
  const int32_t resolved = resolve_task(task);
  Ppc_Regs::General_Set set{};
  if (!read_set(resolved, WTX_REG_SET_IU, set.data(),
                Ppc_Regs::gpr_set_size(cpu_type))) {
    print_line("Orvo daemon: Error reading regs (wtxRegsGet).  Error "
               "Message: %s",
               wtxErrMsgGet(wtx_handle));
    set.fill(0);
  }
  const Ppc_Regs::Register_Block words(block, Register_Block_Words);
  Ppc_Regs::from_reg_set(cpu_type, set, words);
  words[R_FPSCR] = read_fpscr(resolved);
  return 0;
}

// The whole block is read to get one register. An out-of-range number or a closed connection gives
// 0, which looks the same as a register holding 0.
uint32_t vw_read_register(int32_t task, int32_t number) {
  if (number < 0 || number >= Register_Block_Words || !connection_open)
    return 0;
  std::array<uint32_t, Register_Block_Words> block{};
  vw_read_target_registers(task, block.data());
  return block[number];
}

// Numbers outside 0..R_MQ, or a failed read, return 0 with nothing written. The whole set is read
// first, so the other registers are written back unchanged.
int32_t vw_write_target_register(int32_t number, uint32_t value, int32_t task) {
  if (!connection_open)
    return -1;
  const int32_t resolved = resolve_task(task);
  if (number < 0 || number > R_MQ)
    return 0;
  Ppc_Regs::General_Set set{};
  if (!read_set(resolved, WTX_REG_SET_IU, set.data(),
                Ppc_Regs::gpr_set_size(cpu_type)))
    return 0;
  put_raw_word(set, Ppc_Regs::gpr_set_index(number, cpu_type), value);
  // The sign is that of the value as passed, a signed 32-bit number.
  if ((cpu_type == Cpu_Mips_R3000 || cpu_type == Cpu_Mips_R4000) &&
      number > 0 && number < 32) {
    // For example, value 0xFFFFFFFE (-2) puts 0xFFFFFFFF in word number-1, while 5 puts 0 there;
    // that index is raw and not taken through gpr_set_index.
    const bool negative = static_cast<int32_t>(value) < 0;
    put_raw_word(set, number - 1, negative ? 0xFFFFFFFFu : 0u);
  }
  write_set(resolved, WTX_REG_SET_IU, set.data(),
            Ppc_Regs::gpr_set_size(cpu_type));
  return 0;
}

// A failed read copies zeros into form; 0 is returned either way.
int32_t vw_read_fregs(uint8_t *form, int32_t task) {
  if (!connection_open)
    return -1;
  Ppc_Regs::Floating_Set set{};
  if (!read_set(resolve_task(task), WTX_REG_SET_FPU, set.data(), set.size()))
    set.fill(0);
  Ppc_Regs::copy_fp_registers(
      set, Ppc_Regs::Floating_Form(form, Ppc_Regs::Floating_Set_Bytes));
  return 0;
}

int32_t vw_write_funit_reg(int32_t number, uint32_t /*second*/,
                           const uint8_t *value, int32_t task) {
  if (!connection_open)
    return -1;
  const int32_t resolved = resolve_task(task);
  if (number < First_Float_Unit_Number || number > R_FP31)
    return 0;
  Ppc_Regs::Floating_Set set{};
  if (!read_set(resolved, WTX_REG_SET_FPU, set.data(), set.size()))
    return 0;
  // Read-modify-write: only the one register changes in the set sent back.
  Ppc_Regs::store_fp_register(number, value, set);
  write_set(resolved, WTX_REG_SET_FPU, set.data(), set.size());
  return 0;
}

} // namespace Vw_Target
