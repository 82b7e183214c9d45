// Where the fields of each message kind lie, for the fields the daemon reads
// or writes. Status bytes are placed by the kind table (Ack_Rules::Set_Status).
#pragma once

#include <cstddef>

#include "daemon/debug_message.h"

namespace Layout {

// A text field: at most 495 characters and a NUL.
constexpr std::size_t Text_Bytes = 496;
// A memory data field of the requests and replies.
constexpr std::size_t Data_Bytes = 496;
// A register set: dwrs_regs at 12 ends at byte 176, and dregs_regs at 12 ends at 176 too.
constexpr std::size_t Register_Bytes = 164;
// A float register set: dwfs_fregs at 16 ends at 276, and drfa_fregs at 8 ends at 268.
constexpr std::size_t Float_Set_Bytes = 260;

// ------------------------------------------------ messages to the daemon --

constexpr Word_Field dstep_from{4}, dstep_to{8}, dstep_f12{12};
constexpr Byte_Field dstep_over_calls{16};
constexpr Word_Field dgo_f4{4}, dgo_f8{8};
constexpr Word_Field dsb_addr{4};
constexpr Word_Field drb_addr{4}, drb_f8{8};
constexpr Word_Field drr_task{4};
constexpr Half_Field drr_reg{8};
constexpr Word_Field dwr_task{4}, dwr_value{8};
constexpr Half_Field dwr_reg{12};
constexpr Word_Field drm_addr{4}, drm_count{8};
constexpr Word_Field dwm_addr{4}, dwm_count{8};
// 12 + 496 ends at byte 508, within the 512 bytes a message may travel.
constexpr Area_Field dwm_data{12, Data_Bytes};
constexpr Area_Field dlm_file{4, Text_Bytes};
constexpr Area_Field dpt_command{4, Text_Bytes};
constexpr Word_Field dxio_addr{4};
constexpr Word_Field drp_f4{4}, drp_f8{8}, drp_f12{12};
constexpr Word_Field drf_task{4};
constexpr Half_Field drf_reg{8};
constexpr Word_Field dwf_task{4};
constexpr Half_Field dwf_reg{8};
// The eight value bytes follow the 16-bit register number at 8, so the field ends at byte 18.
constexpr Area_Field dwf_value{10, 8};
constexpr Word_Field dsdb_addr{4}, dsdb_f8{8}, dsdb_f12{12};
constexpr Word_Field dfm_f4{4}, dfm_f8{8};
constexpr Byte_Field dfm_b12{12};
constexpr Word_Field duc_addr{4}, duc_count{8}, duc_f12{12}, duc_downward{16};
constexpr Word_Field dgri_f4{4}, dgri_f8{8};
constexpr Area_Field dgri_file{12, Text_Bytes};
constexpr Area_Field dgs_name{4, Text_Bytes};
constexpr Word_Field ddp_f4{4}, ddp_f8{8};
constexpr Area_Field ddp_file{12, Text_Bytes};
constexpr Word_Field dwrs_task{4};
constexpr Area_Field dwrs_regs{12, Register_Bytes};
constexpr Word_Field dwfs_task{4};
constexpr Area_Field dwfs_fregs{16, Float_Set_Bytes};
constexpr Word_Field drti_f4{4}, drti_f8{8}, drti_f12{12};
constexpr Word_Field dts_task{4};
constexpr Word_Field dtr_task{4};
constexpr Area_Field dps_entry{4, Text_Bytes};
constexpr Word_Field datt_task{4};
// 8 + 496 ends at byte 504.
constexpr Area_Field datt_file{8, Text_Bytes};
constexpr Word_Field ddt_task{4};
constexpr Word_Field dgsv_addr{4};
constexpr Word_Field darg_reset{4}, darg_count{8};
constexpr Area_Field darg_text{12, Text_Bytes};

// ---------------------------------------------- messages to the debugger --

constexpr Word_Field dhm_f4{4}, dhm_cfg_version{8}, dhm_init_status{12},
    dhm_f16{16}, dhm_f20{20}, dhm_byte_order{24}, dhm_f28{28}, dhm_f32{32},
    dhm_break_insn{36};
// Single bytes 40 to 46 follow the last word, dhm_break_insn, which fills bytes 36 to 39.
constexpr Byte_Field dhm_processor{40}, dhm_b41{41}, dhm_b42{42}, dhm_b43{43},
    dhm_b44{44}, dhm_asynch{45}, dhm_b46{46};

// The detail words from dsig_word fill bytes 16 to 39 (i = 0 gives 16, i = 5 gives 36), so the
// instruction word sits after a 4-byte gap at 44.
constexpr Word_Field dsig_pc{4}, dsig_code{8}, dsig_kind{12}, dsig_insn{44};
// The six detail words from byte 16.
constexpr Word_Field dsig_word(std::size_t i) { return {16 + 4 * i}; }

constexpr Word_Field datm_why{4};
constexpr Area_Field datm_f8{8, Data_Bytes};

constexpr Word_Field dsba_saved_insn{8};
// The 16-bit register number fills bytes 10 and 11, just before the register set at 12.
constexpr Half_Field dregs_reg{10};
constexpr Area_Field dregs_regs{12, Register_Bytes};
constexpr Word_Field dwra_f4{4};
constexpr Word_Field drma_addr{4}, drma_count{8};
// Starts at an odd byte and ends at 509; fields are copied byte by byte, so alignment does not
// matter.
constexpr Area_Field drma_data{13, Data_Bytes};
constexpr Word_Field dwma_f4{4};
constexpr Word_Field dlma_f4{4}, dlma_f16{16};
constexpr Word_Field drpa_f8{8};
constexpr Half_Field drfa_reg{6};
constexpr Area_Field drfa_fregs{8, Float_Set_Bytes};
constexpr Word_Field duca_count{4};
constexpr Word_Field dgria_text{4}, dgria_data{8}, dgria_bss{12},
    dgria_spare{16};
constexpr Word_Field dgsa_value{4};
constexpr Word_Field drtia_f4{4};
constexpr Area_Field drtia_f12{12, Data_Bytes};
constexpr Word_Field dpsa_task{8};
constexpr Word_Field dgcta_task{4};
constexpr Word_Field datta_task{8}, datta_f12{12}, datta_text{16},
    datta_data{20}, datta_bss{24};
constexpr Word_Field dgsva_value{4}, dgsva_next{8};
constexpr Area_Field dgsva_name{12, Text_Bytes};

} // namespace Layout
