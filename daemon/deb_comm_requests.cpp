// The requests for breakpoints, registers, memory, symbols and the remaining
// single-command requests. A failing target command makes the reply ERR and
// serving goes on; a request outside the limits of its fields is answered
// ERR without a target command.
#include <algorithm>
#include <array>
#include <cstring>

#include "commands/target_cmds.h"
#include "daemon/ack_rules.h"
#include "daemon/message_layouts.h"
#include "daemon/request_handlers.h"
#include "daemon/xio_service.h"

namespace Deb_Comm::Handlers {

namespace {

// Status used when a request is refused before any target command runs.
constexpr int32_t Refused = -1;

// Reinterprets the signed field as an unsigned address, so -4 becomes 0xFFFFFFFC.
uint32_t Address(const Debug_Message &request, Word_Field field) {
  return static_cast<uint32_t>(request.Get(field));
}

// Copies all sizeof(Image) bytes starting at image.data() into the reply area. The static_assert
// rejects, at compile time, any image larger than the data area.
template <typename Image>
void Copy_Out(const Image &image, Debug_Message &reply, Area_Field field) {
  static_assert(sizeof(Image) <= Layout::Data_Bytes);
  std::memcpy(reply.Area(field).data(), image.data(), sizeof(Image));
}

// The image is not value-initialised; the memcpy fills sizeof(Image) bytes of it from the request
// area.
template <typename Image>
Image Copy_In(const Debug_Message &request, Area_Field field) {
  Image image;
  static_assert(sizeof(Image) <= Layout::Data_Bytes);
  std::memcpy(image.data(), request.Get(field).data(), sizeof(Image));
  return image;
}

// Accepts 0 through Data_Bytes inclusive. A negative count, or Data_Bytes + 1, is refused.
bool Fits_Data_Field(int32_t count) {
  return count >= 0 && count <= static_cast<int32_t>(Layout::Data_Bytes);
}

} // namespace

// The saved instruction is put in the reply whatever the status, and stays 0 unless the command
// sets it.
Turn_End Serve_Setbrk(Debug_Message &request, Debug_Message &reply) {
  uint32_t saved = 0;
  const int32_t status =
      Target_Cmds::Set_Breakpoint(Address(request, Layout::dsb_addr), saved);
  reply.Set(Layout::dsba_saved_insn, static_cast<int32_t>(saved));
  Ack_Rules::Set_Status(reply, status);
  return {};
}

Turn_End Serve_Rembrk(Debug_Message &request, Debug_Message &reply) {
  Ack_Rules::Set_Status(
      reply, Target_Cmds::Remove_Breakpoint(Address(request, Layout::drb_addr),
                                            Address(request, Layout::drb_f8)));
  return {};
}

Turn_End Serve_Setdatabrk(Debug_Message &request, Debug_Message &reply) {
  Ack_Rules::Set_Status(reply, Target_Cmds::Set_Data_Breakpoint(
                                   Address(request, Layout::dsdb_addr),
                                   Address(request, Layout::dsdb_f8),
                                   Address(request, Layout::dsdb_f12)));
  return {};
}

Turn_End Serve_Rem_Databrk(Debug_Message &, Debug_Message &reply) {
  Ack_Rules::Set_Status(reply, Target_Cmds::Remove_Data_Breakpoint());
  return {};
}

// Reads the task's whole register block (second argument 0) whatever register was asked for, and
// echoes drr_reg so the debugger can pick it out. The block starts zeroed and is copied even on
// failure.
Turn_End Serve_Read_Reg(Debug_Message &request, Debug_Message &reply) {
  Target_Cmds::Register_Block block{};
  const int32_t status =
      Target_Cmds::Read_Registers(request.Get(Layout::drr_task), 0, block);
  Copy_Out(block, reply, Layout::dregs_regs);
  reply.Set(Layout::dregs_reg, request.Get(Layout::drr_reg));
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// The value starts at 0 and is put in the reply whatever the status.
Turn_End Serve_Read_Preg(Debug_Message &request, Debug_Message &reply) {
  uint32_t value = 0;
  const int32_t status = Target_Cmds::Read_Page_Reg(
      Address(request, Layout::drp_f4), Address(request, Layout::drp_f8),
      Address(request, Layout::drp_f12), value);
  reply.Set(Layout::drpa_f8, static_cast<int32_t>(value));
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// As with the integer registers, the whole set is read and copied out, and the asked-for register
// number is echoed.
Turn_End Serve_Read_Freg(Debug_Message &request, Debug_Message &reply) {
  Target_Cmds::Float_Register_Set set{};
  const int32_t status =
      Target_Cmds::Read_Float_Registers(request.Get(Layout::drf_task), set);
  Copy_Out(set, reply, Layout::drfa_fregs);
  reply.Set(Layout::drfa_reg, request.Get(Layout::drf_reg));
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// Only register numbers 0 to 255 reach the target; 256 or -1 is refused without a command. dwra_f4
// is zeroed in both cases.
Turn_End Serve_Write_Reg(Debug_Message &request, Debug_Message &reply) {
  const int32_t number = request.Get(Layout::dwr_reg);
  int32_t status = Refused;
  if (number >= 0 && number <= 255)
    status = Target_Cmds::Write_Register(request.Get(Layout::dwr_task), number,
                                         Address(request, Layout::dwr_value));
  reply.Set(Layout::dwra_f4, 0);
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// The first 8 bytes of the request area form the register value.
Turn_End Serve_Write_Freg(Debug_Message &request, Debug_Message &reply) {
  const auto value =
      Copy_In<std::array<uint8_t, 8>>(request, Layout::dwf_value);
  Ack_Rules::Set_Status(reply, Target_Cmds::Write_Float_Register(
                                   request.Get(Layout::dwf_task),
                                   request.Get(Layout::dwf_reg), 0, value));
  return {};
}

// The whole block comes from the request area, then goes to the target in one command.
Turn_End Serve_Write_Regs(Debug_Message &request, Debug_Message &reply) {
  const auto block =
      Copy_In<Target_Cmds::Register_Block>(request, Layout::dwrs_regs);
  Ack_Rules::Set_Status(reply, Target_Cmds::Write_Registers(
                                   request.Get(Layout::dwrs_task), block));
  return {};
}

Turn_End Serve_Write_Fregs(Debug_Message &request, Debug_Message &reply) {
  const auto set =
      Copy_In<Target_Cmds::Float_Register_Set>(request, Layout::dwfs_fregs);
  Ack_Rules::Set_Status(reply, Target_Cmds::Write_Float_Registers(
                                   request.Get(Layout::dwfs_task), set));
  return {};
}

// The buffer starts zeroed and all Data_Bytes of it are copied, so bytes past count reach the
// reply as zeros. With count 4, four bytes are read and the rest are 0. On failure only the status
// is set.
Turn_End Serve_Read_Mem(Debug_Message &request, Debug_Message &reply) {
  int32_t count = request.Get(Layout::drm_count);
  if (!Fits_Data_Field(count)) {
    Ack_Rules::Set_Status(reply, Refused);
    return {};
  }
  std::array<uint8_t, Layout::Data_Bytes> data{};
  const uint32_t address = Address(request, Layout::drm_addr);
  const int32_t status = Target_Cmds::Read_Memory(address, count, data.data());
  if (status == 0) {
    reply.Set(Layout::drma_addr, static_cast<int32_t>(address));
    reply.Set(Layout::drma_count, count);
    std::ranges::copy(data, reply.Area(Layout::drma_data).begin());
  }
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// The bytes are taken straight from the request's data area, and dwma_f4 is zeroed whether or not
// the write ran.
Turn_End Serve_Write_Mem(Debug_Message &request, Debug_Message &reply) {
  const int32_t count = request.Get(Layout::dwm_count);
  int32_t status = Refused;
  if (Fits_Data_Field(count))
    status =
        Target_Cmds::Write_Memory(Address(request, Layout::dwm_addr), count,
                                  request.Get(Layout::dwm_data).data());
  reply.Set(Layout::dwma_f4, 0);
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// The fill value is the request's dfm_b12 field.
Turn_End Serve_Fill_Mem(Debug_Message &request, Debug_Message &reply) {
  Ack_Rules::Set_Status(
      reply, Target_Cmds::Fill_Target_Memory(Address(request, Layout::dfm_f4),
                                             request.Get(Layout::dfm_f8),
                                             request.Get(Layout::dfm_b12)));
  return {};
}

// The direction must be exactly 0 or 1, and count at most Usage_Check_Cap. Only the low byte of
// duc_f12 is passed, so 0x1234 gives 0x34. duca_count is set from count after the call, and only
// when the checks passed.
Turn_End Serve_Usage_Check(Debug_Message &request, Debug_Message &reply) {
  int32_t count = request.Get(Layout::duc_count);
  const int32_t downward = request.Get(Layout::duc_downward);
  int32_t status = Refused;
  if ((downward == 0 || downward == 1) && count <= Usage_Check_Cap) {
    status = Target_Cmds::Usage_Check(
        Address(request, Layout::duc_addr), count,
        static_cast<uint8_t>(request.Get(Layout::duc_f12) & 0xFF),
        downward == 1);
    reply.Set(Layout::duca_count, count);
  }
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// Only the status goes back; whatever the command leaves in pass_kind is not put in the reply.
Turn_End Serve_Passthru(Debug_Message &request, Debug_Message &reply) {
  int32_t pass_kind = 0;
  Ack_Rules::Set_Status(
      reply, Target_Cmds::Passthru(Command_Field(request, Layout::dpt_command),
                                   pass_kind, false));
  return {};
}

// Both request words must be non-negative before the lookup runs. The relocation words are then
// copied into the reply whatever the lookup's status.
Turn_End Serve_Get_Reloc_Info(Debug_Message &request, Debug_Message &reply) {
  int32_t status = Refused;
  if (request.Get(Layout::dgri_f4) >= 0 && request.Get(Layout::dgri_f8) >= 0) {
    Target_Cmds::Reloc_Info info;
    status = Target_Cmds::Get_Reloc_Info(Name_Field(request, Layout::dgri_file),
                                         info);
    reply.Set(Layout::dgria_text, static_cast<int32_t>(info.Text));
    reply.Set(Layout::dgria_data, static_cast<int32_t>(info.Data));
    reply.Set(Layout::dgria_bss, static_cast<int32_t>(info.Bss));
    reply.Set(Layout::dgria_spare, static_cast<int32_t>(info.Spare));
  }
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// The value is sent whatever the status, and is 0 unless the lookup set it.
Turn_End Serve_Get_Symbol(Debug_Message &request, Debug_Message &reply) {
  uint32_t value = 0;
  const int32_t status =
      Target_Cmds::Get_Symbol(Name_Field(request, Layout::dgs_name), value);
  reply.Set(Layout::dgsa_value, static_cast<int32_t>(value));
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// The command's result is not checked and no status is set here. The reply carries the name, value
// and next word as they stand.
Turn_End Serve_Get_Symbol_For_Value(Debug_Message &request,
                                    Debug_Message &reply) {
  std::array<char, Target_Cmds::Symbol_Name_Field> name{};
  uint32_t value = 0;
  uint32_t next = 0;
  Target_Cmds::Get_Symbol_For_Value(Address(request, Layout::dgsv_addr), name,
                                    value, next);
  // The name ends within the field whatever the command left in it.
  name.back() = '\0';
  reply.Set(Layout::dgsva_value, static_cast<int32_t>(value));
  reply.Set(Layout::dgsva_next, static_cast<int32_t>(next));
  Copy_Out(name, reply, Layout::dgsva_name);
  return {};
}

// The task information is written straight into the reply area, with Data_Bytes as its capacity.
Turn_End Serve_Read_Task_Info(Debug_Message &request, Debug_Message &reply) {
  uint32_t word = 0;
  const int32_t status = Target_Cmds::Read_Task_Info(
      Address(request, Layout::drti_f4), Address(request, Layout::drti_f8),
      Address(request, Layout::drti_f12), reply.Area(Layout::drtia_f12).data(),
      static_cast<int32_t>(Layout::Data_Bytes), word);
  reply.Set(Layout::drtia_f4, static_cast<int32_t>(word));
  Ack_Rules::Set_Status(reply, status);
  return {};
}

// The reply is left as initialised; Serve still sends it, since nothing ends the turn.
Turn_End Serve_Xio(Debug_Message &request, Debug_Message &) {
  Xio_Service::Report_Xio(request);
  return {};
}

// A datm_why below 1000 (999, say) sends the request itself back to the debugger and ends serving
// with DEB_COMM_ASYNCH, so the prepared reply is never sent. From 1000 up, the request body is
// copied into the reply, which Serve then sends.
Turn_End Serve_Asynch_Target_Motion(Debug_Message &request,
                                    Debug_Message &reply) {
  if (request.Get(Layout::datm_why) < 1000) {
    Put_Msg(request);
    return DEB_COMM_ASYNCH;
  }
  const auto size = static_cast<std::size_t>(
      Debug_Messages::Body_Size(Debug_Messages::DMSG_ASYNCH_TARGET_MOTION));
  std::copy_n(request.Data(), size, reply.Data());
  return {};
}

} // namespace Deb_Comm::Handlers
