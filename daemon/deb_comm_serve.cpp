// The serving loop: one request at a time, answered before the next is read.
#include <string>

#include "commands/target_cmds.h"
#include "common/decimal_image.h"
#include "daemon/ack_rules.h"
#include "daemon/daemon_output.h"
#include "daemon/deb_comm.h"
#include "daemon/debug_messages.h"
#include "daemon/request_handlers.h"

namespace Deb_Comm {

namespace Handlers {

namespace {
// Null entries for the table in message_kinds.def; Serve treats any null handler as unhandled.
constexpr Handler Unhandled = nullptr;
constexpr Handler Not_A_Request = nullptr;
} // namespace

// One case is generated for each DMSG_KIND entry. A tag outside the table gives nullptr.
Handler Handler_Of(int32_t tag) {
  switch (tag) {
#define DMSG_KIND(kind, tag, bytes, direction, status, reply, handler, ...)    \
  case tag:                                                                    \
    return handler;
#include "daemon/message_kinds.def"
#undef DMSG_KIND
  }
  return nullptr;
}

} // namespace Handlers

namespace {

void Report_Unhandled(const Debug_Message &request, int32_t count) {
  Daemon_Output::Line("");
  Daemon_Output::Line("[DAEMON] currently unhandled request: " +
                      std::string(Debug_Messages::Kind_Image(request.Tag())) +
                      " (request size: " + Decimal_Image(count));
}

} // namespace

// Each request is answered before the next read. A zero or negative count, a tag with no
// acknowledgement kind, or a missing handler ends serving without a reply.
Serve_Result Serve() {
  Debug_Message request;
  Debug_Messages::Init_Body(request, Debug_Messages::DMSG_HI_MOM);
  for (;;) {
    const int32_t count = Get_Msg(request);
    if (count <= 0)
      return DEB_COMM_FINISH;
    const auto reply_kind = Ack_Rules::Ack_Kind_Of(request.Tag());
    if (!reply_kind)
      return DEB_COMM_FINISH;
    Debug_Message reply;
    Debug_Messages::Init_Body(reply, *reply_kind);
    const Handlers::Handler handler = Handlers::Handler_Of(request.Tag());
    if (handler == nullptr) {
      Report_Unhandled(request, count);
      return DEB_COMM_FINISH;
    }
    try {
      // A returned Turn_End ends serving at once, and the prepared reply is not sent.
      if (const Handlers::Turn_End end = handler(request, reply))
        return *end;
      Put_Msg(reply);
    } catch (const Target_Cmds::ASYNCH_ACTIVITY &) {
      const Asynch_Action action = HANDLE_ASYNCH(request);
      Put_Msg(request);
      if (!action.Go_On)
        return DEB_COMM_ASYNCH;
    }
  }
}

} // namespace Deb_Comm
