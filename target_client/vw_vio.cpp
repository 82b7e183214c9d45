// The target's standard descriptors redirected to a virtual I/O channel of
// the target server, so that the program's console reaches the host.

#include <string>

#include "target_client/vw_client_internal.h"

namespace Vw_Target {

namespace {

int32_t (&saved_std)[3] = module_state.saved_std;
TGT_ADDR_T &io_global_std_get = module_state.io_global_std_get;
TGT_ADDR_T &io_global_std_set = module_state.io_global_std_set;

void report_failed_stream() {
  print_line("Orvo daemon: Failed to open Virtual I/0 stream");
}

// The target's descriptors as the first set-up found them.
void restore_std() {
  for (int32_t fd = 0; fd < 3; ++fd)
    call_at(io_global_std_set,
            {static_cast<uint32_t>(fd), static_cast<uint32_t>(saved_std[fd])});
}

// Undoes a set-up that did not redirect the console: the descriptors go
// back, the channel's descriptor is closed and the channel released.
void undo_redirection() {
  restore_std();
  if (vio_fd != -1)
    if (std::optional<TGT_ADDR_T> close_routine = find_symbol("close"))
      call_at(*close_routine, {static_cast<uint32_t>(vio_fd)});
  wtxVioChanRelease(wtx_handle, vio_channel);
}

} // namespace

// A set-up that did not redirect the console is undone whole: the
// descriptors go back to what the target had, the channel's descriptor is
// closed and the channel released, so that the next download tries again
// from the start. The descriptors saved by the first try stay the ones to
// put back.
void setup_vio() {
  if (vio_ready || !connection_open)
    return;

  std::optional<TGT_ADDR_T> std_set = find_symbol("ioGlobalStdSet");
  std::optional<TGT_ADDR_T> std_get = find_symbol("ioGlobalStdGet");
  std::optional<TGT_ADDR_T> open_routine = find_symbol("open");
  if (!std_set || !std_get || !open_routine) {
    // Nothing can be redirected without them; the next download tries again.
    report_failed_stream();
    return;
  }
  io_global_std_set = *std_set;
  io_global_std_get = *std_get;

  const int32_t channel = wtxVioChanGet(wtx_handle);
  if (channel == -1) {
    report_failed_stream();
    return;
  }
  vio_channel = channel;

  const TGT_ADDR_T path =
      copy_text_to_target("/vio/" + std::to_string(vio_channel));
  uint32_t opened = 0;
  if (path == 0 || !direct_call(*open_routine, {path, 2, 0}, &opened)) {
    report_failed_stream();
    wtxVioChanRelease(wtx_handle, vio_channel);
    return;
  }
  vio_fd = static_cast<int32_t>(opened);
  if (vio_fd == -1)
    print_line("Orvo daemon: error opening VIO channel %d, errno = %d",
               vio_channel, target_errno());

  if (!module_state.std_saved) {
    for (int32_t fd = 0; fd < 3; ++fd)
      saved_std[fd] = call_at(io_global_std_get, {static_cast<uint32_t>(fd)});
    if (saved_std[0] == -1)
      print_line("Orvo daemon: Can't get std-in, errno = %d", target_errno());
    module_state.std_saved = true;
  }

  const uint32_t fd_word = static_cast<uint32_t>(vio_fd);
  bool redirected = vio_fd != -1;
  if (call_at(io_global_std_set, {0, fd_word}) == -1) {
    print_line("Orvo daemon: Can't redirect std-in, errno = %d",
               target_errno());
    redirected = false;
  }
  if (call_at(io_global_std_set, {1, fd_word}) == -1 || vio_fd == -1) {
    print_line("Orvo daemon: Can't redirect std-out, errno = %d",
               target_errno());
    redirected = false;
  }
  call_at(io_global_std_set, {2, fd_word});
  if (!redirected) {
    undo_redirection();
    return;
  }
  vio_ready = true;
}

void release_vio() {
  if (!vio_ready || !connection_open)
    return;
  std::optional<TGT_ADDR_T> close_routine = find_symbol("close");
  if (close_routine) {
    restore_std();
    call_at(*close_routine, {static_cast<uint32_t>(vio_fd)});
  }
  wtxVioChanRelease(wtx_handle, vio_channel);
  // The channel is gone with the connection: a download over a later
  // connection sets the console up afresh.
  vio_ready = false;
}

} // namespace Vw_Target
