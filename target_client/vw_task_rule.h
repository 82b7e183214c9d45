// How the client's task operations name their task.
#pragma once

#include <cstdint>

#include "target_client/vw_module_state.h"

namespace Vw_Target {

// A task argument equal to main_task stands for current_task: the start-up
// task's id then addresses the task that stopped last.
inline int32_t resolve_task(int32_t task) {
  return task == main_task ? current_task : task;
}

// The context record that names one task.
inline WTX_CONTEXT task_context(int32_t task) {
  return WTX_CONTEXT{WTX_CONTEXT_TASK, static_cast<uint32_t>(task), 0};
}

} // namespace Vw_Target
