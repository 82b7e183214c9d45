// Linked into zentha as the sweep builds it: each download pauses 50 ms
// before it reopens the connection, instead of 5 s. Nothing else differs.
#include "target_client/vw_target.h"

namespace {

struct Short_Download_Wait {
  Short_Download_Wait() { Vw_Target::download_wait_ms = 50; }
} short_download_wait;

} // namespace
