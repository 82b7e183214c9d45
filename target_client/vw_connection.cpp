// The connection core of the target-server client: opening and closing the
// one target-server connection of the process.

#include <cstdarg>
#include <cstdio>

#include "common/decimal_image.h"
#include "target_client/vw_client_internal.h"

namespace Vw_Target {

// Measures the text first on a copy of the arguments, because that pass uses up the va_list that
// the second vsnprintf needs. A negative length (a formatting error) gives an empty text, and the
// line feed is still written.
void print_line(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The size passed is one more than the string's length, so vsnprintf's closing NUL lands on the
  // string's own terminator and no character is cut.
  if (length > 0)
    std::vsnprintf(line.data(), line.size() + 1, format, args);
  va_end(args);
  line += '\n';
  write_output(line);
}

// Each failure returns -1 after its line, with connection_open left false. is_attached is set only
// on success and is never cleared here, so a failed re-attach still counts as attached.
int32_t vw_initialize(const char *target_name) {
  const char *name = target_name ? target_name : "";
  // Only the first attach keeps the name; later calls, such as a download's reopen, connect to
  // that same target again.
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
  // Registers for every event, so that the event waits and takes elsewhere see all of them.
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
  // Quitting without an attach is no failure.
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
  // The record goes back to the library when info leaves scope, after the field has been read.
  const Library_Record<WTX_TS_INFO> info = hold(wtxTsInfoGet(wtx_handle));
  if (!info)
    return -1;
  return static_cast<int32_t>(info->targetConfig);
}

namespace {
struct Cpu_Name {
  int32_t number;
  const char *name;
};
// Each name starts with a space, so 94 prints as "    Cpu type  PPC604". A number not listed is
// written through Decimal_Image instead.
constexpr Cpu_Name Cpu_Names[] = {
    {1, " MC68000"}, {2, " MC68010"},   {3, " MC68020"}, {4, " MC68030"},
    {5, " MC68040"}, {6, " MC68LC040"}, {7, " MC68060"}, {8, " CPU32"},
    {10, " SPARC"},  {20, " I960CA"},   {21, " I960KA"}, {22, " I960KB"},
    {41, " R3000"},  {42, " R33000"},   {43, " R33020"}, {44, " R4000"},
    {80, " I80386"}, {81, " I80486"},   {91, " PPC601"}, {92, " PPC602"},
    {93, " PPC603"}, {94, " PPC604"},   {95, " PPC403"}, {97, " PPC860"},
};
} // namespace

void print_cpu_type(int32_t wtx_cpu_type) {
  std::string line = "    Cpu type ";
  const char *name = nullptr;
  for (const Cpu_Name &entry : Cpu_Names)
    if (entry.number == wtx_cpu_type)
      name = entry.name;
  line += name != nullptr ? std::string(name) : Decimal_Image(wtx_cpu_type);
  write_output(line + "\n");
}

} // namespace Vw_Target
