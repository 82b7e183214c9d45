/*
 * Builds the call log's text for arguments: numbers in decimal, texts quoted, contexts and
 * descriptors as braced word lists in field order. For a descriptor, each argument word is also
 * shown with the text it addresses in the simulated target's memory.
 */
#include "simtarget/call_log_format.h"

#include "simtarget/sim_target.h"
#include "simtarget/text_format.h"

namespace simtarget {

namespace {
constexpr uint32_t Longest_Logged_Argument = 256;
}

std::string log_text(const char *text) { return text ? quoted(text) : "null"; }

std::string log_number(uint32_t value) { return std::to_string(value); }

std::string log_context(const WTX_CONTEXT *c) {
  if (!c)
    return "null";
  return "{" + log_number(c->contextType) + " " + log_number(c->contextId) +
         " " + log_number(c->contextSubId) + "}";
}

std::string log_context_desc(const WTX_CONTEXT_DESC *d, Sim_Target *target) {
  if (!d)
    return "null";
  std::string args = "[";
  if (d->args) {
    // At most 64 arguments are shown, whatever numArgs says; with numArgs 100, only the first 64
    // are logged.
    for (uint32_t i = 0; i < d->numArgs && i < 64; ++i) {
      if (i)
        args += ' ';
      args += log_number(d->args[i]) + ":";
      std::optional<std::string> text;
      // With no target, or when read_text gives no value, the argument is shown as "?".
      if (target)
        text = target->memory.read_text(d->args[i], Longest_Logged_Argument);
      args += text ? quoted(*text) : "?";
    }
  } else {
    args += "null";
  }
  args += "]";
  auto n = [](uint32_t v) { return log_number(v); };
  return "{" + n(d->contextType) + " " + n(d->returnType) + " " +
         n(d->reserved2) + " " + log_text(d->name) + " " + n(d->priority) +
         " " + n(d->options) + " " + n(d->stackBase) + " " + n(d->stackSize) +
         " " + n(d->entry) + " " + n(d->reserved9) + " " + n(d->reserved10) +
         " " + n(d->reserved11) + " " + n(d->numArgs) + " " + args + " " +
         n(d->reserved14) + " " + n(d->reserved15) + "}";
}

} // namespace simtarget
