// Pointing the target's default directory at the host's working directory.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/target_conversions.h"
#include "target_client/vw_client_internal.h"

namespace Vw_Target {

namespace {

// getcwd's buffer: 1024 characters and the terminator.
constexpr std::size_t Host_Cwd_Buffer = 1025;
// gethostname's buffer: 256 characters and the terminator.
constexpr std::size_t Host_Name_Buffer = 257;
// The longest boot line taken from the target; the target's own boot line
// buffer is smaller, so a longer length can only come from a bad read.
constexpr uint32_t Boot_Line_Cap = 1024;

// Calls the routine with one text argument copied into target memory; a
// text that could not be copied counts as a failed call.
int32_t call_with_text(TGT_ADDR_T routine, TGT_ADDR_T text) {
  // copy_text_to_target gives 0 when the copy failed. Checking that here spares each caller the
  // test, and the routine is then not called.
  if (text == 0)
    return -1;
  return call_at(routine, {text});
}

// Overwrites a text before it is released, so that nothing of it stays in
// freed memory.
void wipe(std::string &text) {
  // The writes go through a volatile pointer, so the zeroing is not dropped as dead stores before
  // clear() and release.
  volatile char *p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i)
    p[i] = 0;
  text.clear();
}

// Holds the host's first IPv4 address in dotted form and how many addresses the host entry lists.
struct Host_Address {
  std::string first;
  int count = 0;
};

Host_Address host_addresses(const hostent *host) {
  Host_Address result;
  // A host that is not IPv4, or has no address list, gives count 0 and an empty first address.
  if (host->h_addrtype != AF_INET || host->h_addr_list == nullptr)
    return result;
  for (char **p = host->h_addr_list; *p != nullptr; ++p)
    ++result.count;
  if (result.count > 0) {
    in_addr address;
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    // inet_ntoa returns a shared static buffer, so its text is copied into the string at once.
    result.first = inet_ntoa(address);
  }
  return result;
}

} // namespace

std::string host_cwd() {
  // A working directory longer than 1024 characters makes getcwd fail, and "." is returned
  // instead.
  std::vector<char> buffer(Host_Cwd_Buffer);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr)
    return ".";
  return buffer.data();
}

std::string read_boot_line() {
  if (!connection_open)
    return "";
  std::optional<TGT_ADDR_T> boot_line = find_symbol("sysBootLine");
  std::optional<TGT_ADDR_T> strlen_routine = find_symbol("strlen");
  if (!boot_line || !strlen_routine)
    return "";

  // sysBootLine holds a pointer to the text. Its 4 bytes are read and turned into a host value by
  // Load_Word.
  uint8_t pointer[4] = {};
  if (wtxMemRead(wtx_handle, 0, *boot_line, pointer, 4, 0) == -1)
    return "";
  const TGT_ADDR_T text = Target_Conversions::Load_Word(pointer);

  // The length comes from the target's own strlen. A failed call gives -1, and the result is then
  // empty.
  const int32_t length = call_at(*strlen_routine, {text});
  if (length < 0)
    return "";
  // For example, a length of 5000 becomes 1024, and 1025 bytes are read.
  const uint32_t n = std::min(static_cast<uint32_t>(length), Boot_Line_Cap);

  std::string copy(n + 1, '\0');
  // The extra byte reads the text's terminator along with the text.
  if (wtxMemRead(wtx_handle, 0, text, copy.data(), n + 1, 0) == -1) {
    wipe(copy);
    return "";
  }
  // The text is as long as the target said, or ends at an earlier NUL.
  copy.resize(n);
  copy.resize(std::strlen(copy.c_str()));
  return copy;
}

int32_t boot_line_has_password() {
  std::string line = read_boot_line();
  int32_t found = 0;
  // Only a blank-separated field that begins with "pw=" counts. In "h=x pw=y" it is found at the
  // field that starts at 4; in "xpw=y" it is not found.
  for (std::size_t field = 0; field < line.size();) {
    if (std::string_view(line).substr(field).starts_with("pw=")) {
      found = 1;
      break;
    }
    const std::size_t blank = line.find(' ', field);
    if (blank == std::string::npos)
      break;
    field = blank + 1;
  }
  // The line may hold a password, so it is wiped before it is released.
  wipe(line);
  return found;
}

int32_t set_target_cwd(const char *host_path) {
  if (!connection_open)
    return -1;
  // Tracing is on when the variable is set at all, whatever its value.
  const bool trace = std::getenv("ORVO_CWD_DEBUG") != nullptr;

  std::string path = host_path ? host_path : "";
  // Both prefixes are 9 characters, but only 8 are erased, so the path keeps its leading slash:
  // "/tmp_mnt/a/b" becomes "/a/b".
  if (path.starts_with("/tmp_mnt/") || path.starts_with("/tmp_vel/"))
    path.erase(0, 8);

  // If this copy fails, target_path is 0 and call_with_text fails, so the function goes on to the
  // host-qualified tries.
  const TGT_ADDR_T target_path = copy_text_to_target(path);
  std::optional<TGT_ADDR_T> io_def_path_set = find_symbol("ioDefPathSet");
  if (!io_def_path_set) {
    print_line("Orvo daemon: Error finding syscall ioDefPathSet");
    return -1;
  }
  // When the plain path works, the function returns 0 with no network set-up.
  if (call_with_text(*io_def_path_set, target_path) != -1)
    return 0;
  if (trace)
    print_line("Orvo daemon: cwd_debug - ioDefPathSet(\"%s\") returned an "
               "error.",
               path.c_str());

  std::vector<char> name_buffer(Host_Name_Buffer, '\0');
  // Passing one byte less than the buffer keeps its last byte NUL, even if gethostname truncates
  // the name without a terminator.
  if (::gethostname(name_buffer.data(), name_buffer.size() - 1) != 0) {
    print_line("Orvo daemon: Error calling sysinfo to obtain host name");
    // From here on, failures are reported but the result is still 0. -1 comes only from a missing
    // connection or a missing ioDefPathSet.
    return 0;
  }
  const std::string host_name = name_buffer.data();
  const hostent *host = ::gethostbyname(host_name.c_str());
  if (host == nullptr) {
    print_line("Orvo daemon: Error calling gethostbyname(\"%s\")",
               host_name.c_str());
    return 0;
  }
  const Host_Address address = host_addresses(host);

  // For example, host "alpha" and path "/home/x" give "alpha:/home/x".
  const std::string composed = host_name + ":" + path;
  const TGT_ADDR_T target_composed = copy_text_to_target(composed);
  if (trace)
    print_line("Orvo daemon: cwd_debug - attempting ioDefPathSet(\"%s\")",
               composed.c_str());
  if (call_with_text(*io_def_path_set, target_composed) != -1) {
    if (trace)
      print_line("Orvo daemon: cwd_debug - ioDefPathSet succeeded.");
    return 0;
  }
  if (trace)
    print_line("Orvo daemon: cwd_debug - ioDefPathSet returned an error.");

  if (address.count > 1)
    print_line("Orvo daemon: Warning! This host has multiple internet "
               "addresses.  Using the first one: %s",
               address.first.c_str());

  std::optional<TGT_ADDR_T> host_add = find_symbol("hostAdd");
  if (!host_add) {
    print_line("Orvo daemon: Error finding hostAdd symbol");
    return 0;
  }
  const TGT_ADDR_T target_host = copy_text_to_target(host_name);
  const TGT_ADDR_T target_address = copy_text_to_target(address.first);
  if (trace)
    print_line("Orvo daemon: cwd_debug - calling hostAdd(\"%s\",\"%s\")",
               host_name.c_str(), address.first.c_str());
  // hostAdd's result is only traced; the function goes on to the device either way.
  const int32_t added = target_host == 0 || target_address == 0
                            ? -1
                            : call_at(*host_add, {target_host, target_address});
  if (added == -1)
    if (trace)
      print_line("Orvo daemon: cwd_debug - hostAdd failed.");

  const std::string device = host_name + ":";
  const TGT_ADDR_T target_device = copy_text_to_target(device);
  std::optional<TGT_ADDR_T> net_dev_create = find_symbol("netDevCreate");
  if (!net_dev_create) {
    print_line("Orvo daemon: Error finding netDevCreate symbol");
    return 0;
  }
  // A "pw=" field in the boot line picks protocol 1, which the trace names FTP. Otherwise it is 0,
  // named RSH.
  const uint32_t protocol = boot_line_has_password() == 1 ? 1 : 0;
  if (trace)
    print_line(
        "Orvo daemon: cwd_debug - calling netDevCreate(\"%s\",\"%s\",%s)",
        device.c_str(), host_name.c_str(), protocol == 1 ? "FTP" : "RSH");
  const int32_t created =
      target_device == 0 || target_host == 0
          ? -1
          : call_at(*net_dev_create, {target_device, target_host, protocol});
  if (created == -1)
    print_line("Orvo daemon: Warning! netDevCreate(\"%s\",\"%s\") returned "
               "an error.",
               device.c_str(), host_name.c_str());

  if (trace)
    print_line("Orvo daemon: cwd_debug - attempting ioDefPathSet(\"%s\") "
               "again.",
               composed.c_str());
  // The composed name is tried a third time, after hostAdd and netDevCreate.
  if (call_with_text(*io_def_path_set, target_composed) == -1)
    print_line("Orvo daemon: Warning! ioDefPathSet(\"%s\") returned an error.",
               composed.c_str());
  else if (trace)
    print_line("Orvo daemon: cwd_debug - ioDefPathSet succeeded.");
  // The result is 0 whether or not the last try succeeded.
  return 0;
}

} // namespace Vw_Target
