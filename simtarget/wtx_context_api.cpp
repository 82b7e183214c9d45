// Tasks and their registers.
#include <cstring>

#include "simtarget/call_log_format.h"
#include "simtarget/register_image.h"
#include "simtarget/sim_world.h"
#include "simtarget/task_control.h"
#include "simtarget/text_format.h"

using namespace simtarget;

namespace {

// Every entry point in this file passes this to guarded.
constexpr bool Attached = true;

// Checks run in the order null, type, then lookup, so only a well-formed task context can fail
// with WTX_ERR_CONTEXT_UNKNOWN, whose message gives the id in hex and the target's name.
Task &need_task(Sim_Target &t, const WTX_CONTEXT *context) {
  if (!context)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no context given");
  if (context->contextType != WTX_CONTEXT_TASK)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                    "context type " + std::to_string(context->contextType) +
                        " is not a task (3)");
  Task *task = t.find_task(context->contextId);
  if (!task)
    throw Sim_Error(WTX_ERR_CONTEXT_UNKNOWN, "no task 0x" +
                                                 hex(context->contextId) +
                                                 " on target " + t.name);
  return *task;
}

uint32_t create(Call_Scope &s, const WTX_CONTEXT_DESC *desc, bool suspended) {
  // Validation order: descriptor, context type, nonzero entry, args present for a nonzero count;
  // no field is copied before these pass.
  if (!desc)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no context descriptor given");
  if (desc->contextType != WTX_CONTEXT_TASK)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                    "context type " + std::to_string(desc->contextType) +
                        " cannot be created; only tasks (3)");
  if (desc->entry == 0)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "entry address 0");
  if (desc->numArgs && !desc->args)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                    "argument count without arguments");
  Task_Request request;
  // A null name becomes an empty one.
  request.name = desc->name ? desc->name : "";
  request.priority = desc->priority;
  request.options = desc->options;
  request.stack_size = desc->stackSize;
  request.entry = desc->entry;
  // The count is checked before the copy below, so no more than Maximum_Task_Arguments words are
  // ever read from desc->args.
  if (desc->numArgs > Maximum_Task_Arguments)
    throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                    "a task takes at most 10 argument words, " +
                        std::to_string(desc->numArgs) + " given");
  request.args.assign(desc->args, desc->args + desc->numArgs);
  request.start_suspended = suspended;
  return create_task(*s.target, request);
}

} // namespace

// Created suspended: the task does not run until wtxContextResume, which leaves room to add an
// exit notice first, as simrun does.
uint32_t wtxContextCreate(HWTX hWtx, const WTX_CONTEXT_DESC *desc) {
  return guarded<uint32_t>(
      hWtx, "wtxContextCreate", WTX_INVALID_CONTEXT_ID, Attached,
      [&](Sim_Target *t) { return log_context_desc(desc, t); },
      [&](Call_Scope &s) { return create(s, desc, true); });
}

// Same as wtxContextCreate except that the task does not start suspended.
uint32_t wtxFuncCall(HWTX hWtx, const WTX_CONTEXT_DESC *desc) {
  return guarded<uint32_t>(
      hWtx, "wtxFuncCall", WTX_INVALID_CONTEXT_ID, Attached,
      [&](Sim_Target *t) { return log_context_desc(desc, t); },
      [&](Call_Scope &s) { return create(s, desc, false); });
}

STATUS wtxContextExitNotifyAdd(HWTX hWtx, const WTX_CONTEXT *context) {
  return guarded<STATUS>(
      hWtx, "wtxContextExitNotifyAdd", WTX_ERROR, Attached,
      [&](Sim_Target *) { return log_context(context); },
      [&](Call_Scope &s) {
        // An any-task context turns notices on for the tasks that exist now and sets
        // notify_all_exits on the target; its contextId is ignored. A null context falls through
        // to need_task, which rejects it.
        if (context && context->contextType == WTX_CONTEXT_ANY_TASK) {
          s.target->notify_all_exits = true;
          for (auto &[id, task] : s.target->tasks)
            task.notify_exit = true;
        } else {
          need_task(*s.target, context).notify_exit = true;
        }
        return WTX_OK;
      });
}

STATUS wtxContextCont(HWTX hWtx, const WTX_CONTEXT *context) {
  return guarded<STATUS>(
      hWtx, "wtxContextCont", WTX_ERROR, Attached,
      [&](Sim_Target *) { return log_context(context); },
      [&](Call_Scope &s) {
        // Only a task stopped at a breakpoint or by a step can continue; suspended is left
        // untouched, so a task both stopped and suspended stays suspended.
        Task &task = need_task(*s.target, context);
        if (!task.stopped)
          throw Sim_Error(WTX_ERR_CONTEXT_NOT_STOPPED,
                          "task 0x" + hex(task.id) +
                              " was not stopped by a breakpoint or a step");
        task.stopped = false;
        // Set whenever a stopped task is let go, here as in wtxContextResume and wtxContextStep.
        task.skip_breakpoint = true;
        return WTX_OK;
      });
}

STATUS wtxContextResume(HWTX hWtx, const WTX_CONTEXT *context) {
  return guarded<STATUS>(
      hWtx, "wtxContextResume", WTX_ERROR, Attached,
      [&](Sim_Target *) { return log_context(context); },
      [&](Call_Scope &s) {
        Task &task = need_task(*s.target, context);
        // Resume works on any task: a running one is unchanged, a suspended one is released, and a
        // stopped one also gets skip_breakpoint as in wtxContextCont.
        if (task.stopped)
          task.skip_breakpoint = true;
        task.suspended = false;
        task.stopped = false;
        return WTX_OK;
      });
}

STATUS wtxContextSuspend(HWTX hWtx, const WTX_CONTEXT *context) {
  return guarded<STATUS>(
      hWtx, "wtxContextSuspend", WTX_ERROR, Attached,
      [&](Sim_Target *) { return log_context(context); },
      [&](Call_Scope &s) {
        // Leaves stopped as it is; a later wtxContextResume clears both flags.
        need_task(*s.target, context).suspended = true;
        return WTX_OK;
      });
}

STATUS wtxContextStep(HWTX hWtx, const WTX_CONTEXT *context,
                      TGT_ADDR_T stepStart, TGT_ADDR_T stepEnd) {
  return guarded<STATUS>(
      hWtx, "wtxContextStep", WTX_ERROR, Attached,
      [&](Sim_Target *) {
        return log_context(context) + " " + log_number(stepStart) + " " +
               log_number(stepEnd);
      },
      [&](Call_Scope &s) {
        Task &task = need_task(*s.target, context);
        // Ranged stepping is refused, so only stepStart = stepEnd = 0 gets past here.
        if (stepStart != 0 || stepEnd != 0)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                          "only single steps (range 0, 0) are supported");
        // A step releases a suspended or stopped task and marks one pending step for it.
        task.suspended = false;
        task.stopped = false;
        task.skip_breakpoint = true;
        task.step_pending = true;
        return WTX_OK;
      });
}

STATUS wtxRegsGet(HWTX hWtx, const WTX_CONTEXT *context, uint32_t regSetType,
                  uint32_t offset, uint32_t numBytes, void *regMemory) {
  return guarded<STATUS>(
      hWtx, "wtxRegsGet", WTX_ERROR, Attached,
      [&](Sim_Target *) {
        return log_context(context) + " " + log_number(regSetType) + " " +
               log_number(offset) + " " + log_number(numBytes);
      },
      [&](Call_Scope &s) {
        Task &task = need_task(*s.target, context);
        // The whole register set is built as bytes first, and check_register_range checks offset
        // and numBytes against it before any copy.
        std::vector<uint8_t> image = register_image(task.regs, regSetType);
        check_register_range(image, regSetType, offset, numBytes);
        // With numBytes 0 a null regMemory is accepted and nothing is copied; otherwise, say with
        // offset 8 and numBytes 4, image bytes 8 to 11 are copied out.
        if (!regMemory && numBytes)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no buffer given");
        if (numBytes)
          std::memcpy(regMemory, image.data() + offset, numBytes);
        return WTX_OK;
      });
}

STATUS wtxRegsSet(HWTX hWtx, const WTX_CONTEXT *context, uint32_t regSetType,
                  uint32_t offset, uint32_t numBytes, const void *regMemory) {
  return guarded<STATUS>(
      hWtx, "wtxRegsSet", WTX_ERROR, Attached,
      [&](Sim_Target *) {
        // The log shows at most 264 of the bytes given.
        return log_context(context) + " " + log_number(regSetType) + " " +
               log_number(offset) + " " + log_number(numBytes) + " " +
               (regMemory ? hex_bytes(static_cast<const uint8_t *>(regMemory),
                                      numBytes, 264)
                          : std::string("null"));
      },
      [&](Call_Scope &s) {
        Task &task = need_task(*s.target, context);
        // Read, overlay, write back: bytes of the set outside offset to offset + numBytes keep
        // their current values when apply_register_image stores the image.
        std::vector<uint8_t> image = register_image(task.regs, regSetType);
        check_register_range(image, regSetType, offset, numBytes);
        if (!regMemory && numBytes)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no buffer given");
        if (numBytes)
          std::memcpy(image.data() + offset, regMemory, numBytes);
        apply_register_image(task.regs, regSetType, image);
        return WTX_OK;
      });
}
