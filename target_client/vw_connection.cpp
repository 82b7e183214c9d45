// The connection core of the target-server client: opening and closing the
// one target-server connection of the process, and the module state.

#include <cstdarg>
#include <cstdio>

#include "common/decimal_image.h"
#include "target_client/vw_breakpoint_state.h"
#include "target_client/vw_client_internal.h"
#include "target_client/vw_target.h"

namespace Vw_Target {

HWTX wtx_handle = nullptr;
bool is_attached = false;
bool connection_open = false;
std::string target_name_copy;
int32_t cpu_type = 0;
int32_t main_task = 0;
int32_t current_task = 0;
int download_wait_ms = 5000;

void reset_module_state_for_tests() {
  wtx_handle = nullptr;
  is_attached = false;
  connection_open = false;
  target_name_copy.clear();
  cpu_type = 0;
  main_task = 0;
  current_task = 0;
  download_wait_ms = 5000;
  reset_routine_state_for_tests();
  reset_vio_state_for_tests();
  reset_breakpoint_state_for_tests();
}

void print_line(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int32_t vw_initialize(const char *target_name) {
  const char *name = target_name ? target_name : "";
  if (!is_attached)
    target_name_copy = name;
  connection_open = false;

  if (wtxInitialize(&wtx_handle) != WTX_OK) {
    print_line("Orvo daemon: Initialize (wtxInitialize) failed.  Error "
               "message : %s",
               wtxErrMsgGet(wtx_handle));
    return -1;
  }
  if (wtxToolAttach(wtx_handle, name, "orvoRemoteExecution") != WTX_OK) {
    print_line("Orvo daemon: Tool attach (wtxToolAttach) failed.  Error "
               "message : %s",
               wtxErrMsgGet(wtx_handle));
    return -1;
  }
  if (wtxTargetAttach(wtx_handle) != WTX_OK) {
    print_line("Orvo daemon: Target attach (wtxTargetAttach) to %s failed.  "
               "Error message: %s",
               name, wtxErrMsgGet(wtx_handle));
    wtxToolDetach(wtx_handle);
    return -1;
  }
  if (wtxRegisterForEvent(wtx_handle, ".*") != WTX_OK) {
    print_line("Orvo daemon: Register for event (wtxRegisterForEvent) "
               "failed. Error message: %s",
               wtxErrMsgGet(wtx_handle));
    wtxToolDetach(wtx_handle);
    return -1;
  }
  wtxTimeoutSet(wtx_handle, 1000000);
  cpu_type = wtxTargetCpuTypeGet(wtx_handle);
  is_attached = true;
  connection_open = true;
  return 0;
}

int32_t vw_quit() {
  if (!is_attached)
    return 0;
  // After a failed re-attach the handle is not usable: nothing to release.
  if (connection_open) {
    release_vio();
    wtxToolDetach(wtx_handle);
    wtxTerminate(wtx_handle);
  }
  is_attached = false;
  connection_open = false;
  return 0;
}

int32_t vw_get_target_config(int32_t /*ignored*/) {
  if (!connection_open)
    return -1;
  WTX_TS_INFO *info = wtxTsInfoGet(wtx_handle);
  if (info == nullptr)
    return -1;
  const int32_t config = static_cast<int32_t>(info->targetConfig);
  wtxResultFree(wtx_handle, info);
  return config;
}

namespace {
struct Cpu_Name {
  int32_t number;
  const char *name;
};
constexpr Cpu_Name cpu_names[] = {
    {1, " MC68000"}, {2, " MC68010"},   {3, " MC68020"}, {4, " MC68030"},
    {5, " MC68040"}, {6, " MC68LC040"}, {7, " MC68060"}, {8, " CPU32"},
    {10, " SPARC"},  {20, " I960CA"},   {21, " I960KA"}, {22, " I960KB"},
    {41, " R3000"},  {42, " R33000"},   {43, " R33020"}, {44, " R4000"},
    {80, " I80386"}, {81, " I80486"},   {91, " PPC601"}, {92, " PPC602"},
    {93, " PPC603"}, {94, " PPC604"},   {95, " PPC403"}, {97, " PPC860"},
};
} // namespace

void print_cpu_type(int32_t wtx_cpu_type) {
  std::printf("    Cpu type ");
  const char *name = nullptr;
  for (const Cpu_Name &entry : cpu_names)
    if (entry.number == wtx_cpu_type)
      name = entry.name;
  if (name != nullptr)
    std::printf("%s", name);
  else
    std::printf("%s", Decimal_Image(wtx_cpu_type).c_str());
  std::printf("\n");
  std::fflush(stdout);
}

} // namespace Vw_Target
