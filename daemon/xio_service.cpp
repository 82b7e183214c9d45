/*
 * Logs the address of an XIO request in decimal, only when daemon output is verbose.
 */
#include "daemon/xio_service.h"

#include <string>

#include "daemon/daemon_output.h"
#include "daemon/message_layouts.h"
#include "target_client/message_log.h"

namespace Xio_Service {

void Report_Xio(const Debug_Message &request) {
  // The signed word read as unsigned, so -1 becomes 0xFFFFFFFF and is skipped.
  const auto address = static_cast<uint32_t>(request.Get(Layout::dxio_addr));
  if (address != 0xFFFFFFFFu && Message_Log::Daemon_Verbose)
    Daemon_Output::Line("XIO tesk_talk addr:  " + std::to_string(address));
}

} // namespace Xio_Service
