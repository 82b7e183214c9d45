#include "simtarget/sim_target.h"

#include "simtarget/instruction_set.h"
#include "simtarget/memory_map.h"
#include "simtarget/native_routines.h"

namespace simtarget {

namespace {
const char *const Default_Boot_Line =
    "sim(0,0)host:/targets/sim/boot h=10.0.0.1 e=10.0.0.2 u=target";
}

Sim_Target::Sim_Target(std::string target_name)
    : name(std::move(target_name)), memory(memory_map::Default_Memory_Size) {
  size_t count = 0;
  const Native_Routine *routines = native_routines(&count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t address = native_routine_address(i);
    memory.poke_word(address,
                     encode(Opcode::Native, 0, 0, 0, static_cast<uint32_t>(i)));
    symbols.add(std::string(routines[i].name), address, Symbol_Text, 0, "");
  }
  memory.poke_word(memory_map::Exit_Stub, encode(Opcode::Exit, 0, 0, 0, 0));
  memory.poke_word(memory_map::Call_Return_Stub,
                   encode(Opcode::Sys, 0, 0, 0, Sys_Call_Return));
  memory.poke_word(memory_map::Sys_Boot_Line, memory_map::Boot_Line_Text);
  symbols.add("sysBootLine", memory_map::Sys_Boot_Line, Symbol_Data, 0, "");
  store_boot_line(Default_Boot_Line);
  for (int32_t fd = 0; fd <= 2; ++fd)
    descriptors[fd] = Descriptor{};
}

bool Sim_Target::store_boot_line(const std::string &text) {
  if (text.size() + 1 > memory_map::Boot_Line_Capacity ||
      text.find('\0') != std::string::npos)
    return false;
  boot_line = text;
  memory.poke(memory_map::Boot_Line_Text, text.c_str(),
              static_cast<uint32_t>(text.size() + 1));
  return true;
}

uint32_t Sim_Target::new_task_id() {
  // Ids look like control-block addresses: non-zero, 16-byte aligned and
  // well below 0x80000000. As on a real target, the block of a task that has
  // ended goes to the next task created: the lowest id that no task holds,
  // a direct call's running scratch task included.
  ++next_task_number;
  for (uint32_t id = First_Task_Id;; id += Task_Id_Step)
    if (tasks.count(id) == 0 && calls_running.count(id) == 0)
      return id;
}

Task *Sim_Target::find_task(uint32_t id) {
  auto it = tasks.find(id);
  return it == tasks.end() ? nullptr : &it->second;
}

void Sim_Target::post_event(std::string text, std::vector<uint8_t> data) {
  events.push_back({std::move(text), std::move(data)});
}

} // namespace simtarget
