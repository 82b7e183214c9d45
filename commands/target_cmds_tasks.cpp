// Single target tasks, the host-side task list, and a few queries of the
// debugger: the current task, the symbol at an address, host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <forward_list>
#include <string>

#include "commands/interrupt_request.h"
#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/decimal_image.h"
#include "config/config_binding.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

namespace {

struct Task_Node {
  int32_t Task = 0;
  int32_t Word = 0;
  bool Flag = true;
};

// Newest first; the same id may be listed more than once, and every search
// takes the node nearest the head.
std::forward_list<Task_Node> Task_List;

void Report_No_Such_Task(int32_t task) {
  Put_Line("No such tid" + Decimal_Image(task) + "exists");
}

// The module an attach asks for: the file name with its last three
// characters replaced by "out" ("x.zef" -> "x.out").
std::string Attach_Module_Name(const std::string &file) {
  const std::string stem =
      file.size() > 3 ? file.substr(0, file.size() - 3) : std::string();
  return stem + "out";
}

} // namespace

void Add_Task(int32_t task) { Task_List.push_front(Task_Node{task, 0, true}); }

void Remove_Task(int32_t task) {
  auto previous = Task_List.before_begin();
  for (auto node = Task_List.begin(); node != Task_List.end();
       previous = node++) {
    if (node->Task == task) {
      Task_List.erase_after(previous);
      return;
    }
  }
  Report_No_Such_Task(task);
}

void Set_Task_State(int32_t task, bool flag, int32_t word) {
  const auto node =
      std::find_if(Task_List.begin(), Task_List.end(),
                   [task](const Task_Node &n) { return n.Task == task; });
  if (node == Task_List.end()) {
    Report_No_Such_Task(task);
    return;
  }
  node->Flag = flag;
  node->Word = word;
}

bool Task_Query(int32_t /*a*/, int32_t /*b*/) { return false; }

int32_t Task_Suspend(int32_t task) {
  return Status_Of(Vw_Binding::vw_suspend_task(task));
}

int32_t Task_Resume(int32_t task) {
  return Status_Of(Vw_Binding::vw_resume_task(task));
}

// The reserved word is not set by the client; it goes back as 0. The module
// name goes to the client whole, however long: the client finds the module
// by its base name. An attach that makes another task the program leaves
// nothing of the earlier one for the next go: neither an event kept for it
// nor an interrupt request kept for it.
int32_t Attach(int32_t task, const std::string &file, Attach_Words &words) {
  const std::string module = Attach_Module_Name(file);
  words.Reserved = 0;
  const int32_t status = Status_Of(
      Vw_Binding::vw_attach(task, module.c_str(), &words.Task, &words.Reserved,
                            &words.Text, &words.Data, &words.Bss));
  if (status == 0 && words.Task != Program_Task_Id) {
    Forget_Saved_Event();
    Interrupt_Request::Drop_Kept();
  }
  return status;
}

int32_t Detach(int32_t task) { return Status_Of(Vw_Binding::vw_detach(task)); }

int32_t Get_Current_Task(int32_t hint) {
  int32_t task = 0;
  Vw_Binding::vw_get_current_task(hint, &task);
  return task;
}

int32_t Verify_Task(int32_t task) { return Vw_Binding::vw_verify_task(task); }

int32_t Get_Symbol_For_Value(uint32_t address,
                             std::array<char, Symbol_Name_Field> &name,
                             uint32_t &value, uint32_t &next) {
  std::string found;
  uint32_t found_value = 0;
  uint32_t found_next = 0;
  if (Vw_Binding::vw_get_symbol_value(address, &found, &found_value,
                                      &found_next) != 0)
    return -1;
  const std::size_t length = std::min(found.size(), name.size() - 1);
  std::copy_n(found.begin(), length, name.begin());
  name[length] = '\0';
  value = found_value;
  next = found_next;
  return 0;
}

void Free_Memory(uint32_t address) { Vw_Binding::vw_free_memory(address); }

std::string Compiler_Key() {
  return Config_Binding::Is_Orvo ? "orvo_compiler_key " : "";
}

// The name goes to the client whole, however long.
int32_t Reloc_Info_Raw(const std::string &file, Reloc_Info &info) {
  return Vw_Binding::vw_get_reloc_info(file.c_str(), &info.Text, &info.Data,
                                       &info.Bss, &info.Spare, &info.Text_Size);
}

bool File_Exists(const std::string &host_file) {
  const int descriptor = ::open(host_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  ::close(descriptor);
  return true;
}

Calendar_Time File_Time(const std::string &host_file) {
  struct stat status {};
  std::tm local{};
  if (::stat(host_file.c_str(), &status) != 0 ||
      ::localtime_r(&status.st_mtim.tv_sec, &local) == nullptr)
    throw Calendar::TIME_ERROR();
  Calendar_Time time;
  time.Year = local.tm_year + 1900;
  time.Month = local.tm_mon + 1;
  time.Day = local.tm_mday;
  time.Seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                 static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
  return time;
}

} // namespace Target_Cmds
