// Symbol lookup by name, the debugger's pass-through command, and the
// requests the layer refuses.
#include <string>
#include <string_view>

#include "commands/data_collection_hooks.h"
#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/blanks.h"
#include "common/prf_err.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

// A name that does not fit the client's name buffer is not looked up: it is
// reported as not found.
int32_t Get_Symbol(const std::string &name, uint32_t &value) {
  if (!Fits_C_Buffer(name))
    return -1;
  return Vw_Binding::vw_get_symbol(name.c_str(), &value) == 0 ? 0 : -1;
}

// The command is the text without its last character, its terminator, and
// without the blanks before it.
int32_t Passthru(const std::string &command, int32_t & /*pass_kind*/,
                 bool /*flag*/) {
  if (Shared_State.Exe_Data_Written && !command.empty()) {
    const std::string_view body(command.data(), command.size() - 1);
    if (Trim_Leading_Blanks(body) == "write_xrcov") {
      if (auto upload = Data_Collection_Hooks::Installed().Upload_Data)
        upload();
      return 0;
    }
  }
  Put_Line("passthru command not recognized");
  return -1;
}

bool Msg_From_Target(int32_t & /*reason*/, std::array<char, 496> & /*text*/) {
  Illegal_Call("msg_from_target ");
  return false;
}

int32_t Read_Page_Reg(uint32_t, uint32_t, uint32_t, uint32_t & /*value*/) {
  Illegal_Call("read_page_reg");
  return -1;
}

int32_t Fill_Target_Memory(uint32_t, int32_t, uint8_t) {
  Illegal_Call("fill_target_memory");
  return -1;
}

int32_t Read_Task_Info(uint32_t, uint32_t, uint32_t, void * /*buffer*/,
                       int32_t /*buffer_size*/, uint32_t & /*word*/) {
  Illegal_Call("read_task_info ");
  return -1;
}

int32_t Read_Target_Register(uint32_t, uint32_t, uint32_t & /*value*/) {
  Illegal_Call("read_target_register");
  return -1;
}

void Test_Msg() { Illegal_Call("test_msg "); }

// The client's routine call only names what it was asked to call; it is
// given the routine's name as that text.
int32_t Call_Routine(const std::string &name, uint32_t a, uint32_t /*b*/) {
  uint32_t value = 0xFFFFFFFFu;
  Get_Symbol(name, value);
  if (value == 0xFFFFFFFFu) {
    Prf_Err::Report("Error looking up function name on target:  " + name);
    return -1;
  }
  return Vw_Binding::vw_call_routine(value, a, name.c_str());
}

int32_t Attach_Program(int32_t task, const std::string &file,
                       Attach_Words &words) {
  if (!Fits_C_Buffer(file, "File name"))
    return -1;
  uint32_t reserved = 0, text = 0, data = 0, bss = 0;
  int32_t task_out = words.Task;
  if (Vw_Binding::vw_attach(task, file.c_str(), &task_out, &reserved, &text,
                            &data, &bss) != 0)
    return -1;
  words.Task = task_out;
  Program_Task_Id = task;
  return 0;
}

int32_t Get_Start_Address(uint32_t &address) {
  return Vw_Binding::vw_get_start_address(&address) == 0 ? 0 : -1;
}

} // namespace Target_Cmds
