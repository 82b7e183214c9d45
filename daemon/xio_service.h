// The handling of DMSG_XIO.
#pragma once

#include "daemon/debug_message.h"

namespace Xio_Service {

// With an address other than all ones, writes "XIO tesk_talk addr: " and the
// address as an unsigned decimal number after one blank.
void Report_Xio(const Debug_Message &request);

} // namespace Xio_Service
