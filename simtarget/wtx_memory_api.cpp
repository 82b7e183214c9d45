// Memory, symbols and direct calls of target routines.
#include "simtarget/call_log_format.h"
#include "simtarget/native_routines.h"
#include "simtarget/sim_world.h"
#include "simtarget/task_control.h"
#include "simtarget/text_format.h"
#include "simtarget/wtx_records.h"

using namespace simtarget;

namespace {

// Passed as the fourth argument to guarded by every entry point in this file.
constexpr bool Attached = true;
// Third argument to hex_bytes when wtxMemWrite's buffer is put into its argument text; the byte
// count itself is logged separately.
constexpr size_t Logged_Bytes = 256;

// Builds the text for a failed read or write. When the memory reports the whole range as mapped,
// the target refused the access; otherwise the text names the mapped span from 0x1000 to the
// memory size minus one, so a memory of 0x10000 bytes shows 0xFFFF as its upper bound.
std::string access_failure(const Sim_Target &t, const char *what,
                           uint32_t address, uint32_t count) {
  bool mapped = t.memory.mapped(address, count);
  return std::string("cannot ") + what + " " + std::to_string(count) +
         " bytes at 0x" + hex(address) +
         (mapped ? ": the target refused the access"
                 : ": not in mapped target memory (0x1000 to 0x" +
                       hex(t.memory.size() - 1) + ")");
}

} // namespace

// Takes a block from the simulated target's heap. allocate signals exhaustion with address 0,
// which becomes WTX_ERR_NO_MEMORY, so a successful result is never 0.
TGT_ADDR_T wtxMemAlloc(HWTX hWtx, uint32_t reserved, uint32_t numBytes) {
  return guarded<TGT_ADDR_T>(
      hWtx, "wtxMemAlloc", 0, Attached,
      [&](Sim_Target *) {
        return log_number(reserved) + " " + log_number(numBytes);
      },
      [&](Call_Scope &s) {
        uint32_t address = s.target->memory.allocate(numBytes);
        if (address == 0)
          throw Sim_Error(WTX_ERR_NO_MEMORY,
                          "target heap exhausted: no block of " +
                              std::to_string(numBytes) + " bytes");
        return address;
      });
}

// Copies numBytes from target memory into the caller's buffer and returns numBytes as the count
// read.
int32_t wtxMemRead(HWTX hWtx, uint32_t reserved, TGT_ADDR_T fromAddr,
                   void *toBuffer, uint32_t numBytes, uint32_t flags) {
  return guarded<int32_t>(
      hWtx, "wtxMemRead", -1, Attached,
      [&](Sim_Target *) {
        return log_number(reserved) + " " + log_number(fromAddr) + " " +
               log_number(numBytes) + " " + log_number(flags);
      },
      [&](Call_Scope &s) {
        // Only a zero count may come with a null buffer.
        if (!toBuffer && numBytes)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no buffer to read into");
        // Counts above 0x7FFFFFFF are refused before memory.read runs, because the count is
        // returned as int32_t and 0x80000000 would turn negative.
        if (numBytes > 0x7FFFFFFFu ||
            !s.target->memory.read(fromAddr, toBuffer, numBytes))
          throw Sim_Error(
              WTX_ERR_MEMORY_ACCESS,
              access_failure(*s.target, "read", fromAddr, numBytes));
        return static_cast<int32_t>(numBytes);
      });
}

int32_t wtxMemWrite(HWTX hWtx, uint32_t reserved, const void *fromBuffer,
                    TGT_ADDR_T toAddr, uint32_t numBytes, uint32_t flags) {
  return guarded<int32_t>(
      hWtx, "wtxMemWrite", -1, Attached,
      [&](Sim_Target *) {
        // The written bytes are logged through hex_bytes, or as the word null when no buffer is
        // given.
        return log_number(reserved) + " " +
               (fromBuffer ? hex_bytes(static_cast<const uint8_t *>(fromBuffer),
                                       numBytes, Logged_Bytes)
                           : std::string("null")) +
               " " + log_number(toAddr) + " " + log_number(numBytes) + " " +
               log_number(flags);
      },
      [&](Call_Scope &s) {
        if (!fromBuffer && numBytes)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no buffer to write from");
        // Same limit as wtxMemRead: the returned count must fit in int32_t.
        if (numBytes > 0x7FFFFFFFu ||
            !s.target->memory.write(toAddr, fromBuffer, numBytes))
          throw Sim_Error(WTX_ERR_MEMORY_ACCESS,
                          access_failure(*s.target, "write", toAddr, numBytes));
        return static_cast<int32_t>(numBytes);
      });
}

// Looks a symbol up by name or by value and returns a WTX_SYMBOL whose strings live in a record
// handed to s.w.keep.
WTX_SYMBOL *wtxSymFind(HWTX hWtx, const WTX_SYM_FIND_DESC *request) {
  return guarded<WTX_SYMBOL *>(
      hWtx, "wtxSymFind", nullptr, Attached,
      [&](Sim_Target *) {
        if (!request)
          return std::string("null");
        std::string line = "{" + log_number(request->searchKind) + " " +
                           log_number(request->reserved1) + " " +
                           log_text(request->name) + " " +
                           log_number(request->value);
        for (uint32_t word : request->reserved)
          line += " " + log_number(word);
        return line + "}";
      },
      [&](Call_Scope &s) -> WTX_SYMBOL * {
        if (!request)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no symbol request");
        const Symbol *found = nullptr;
        // Any other searchKind is an argument error, not an empty result.
        if (request->searchKind == WTX_SYM_FIND_BY_NAME) {
          if (!request->name)
            throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                            "a lookup by name without a name");
          found = s.target->symbols.find_by_name(request->name);
        } else if (request->searchKind == WTX_SYM_FIND_BY_VALUE) {
          found = s.target->symbols.find_by_value(request->value);
        } else {
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                          "unknown search kind " +
                              std::to_string(request->searchKind));
        }
        if (!found)
          return nullptr; // a result, not a failure
        auto r = std::make_unique<Symbol_Record>();
        r->name = found->name;
        r->module_name = found->module_name;
        // status and symTblId are fixed values: 0 and 1 for every symbol found.
        r->symbol.status = 0;
        r->symbol.symTblId = 1;
        // These pointers point into the record's own strings. Moving the unique_ptr into keep does
        // not move the record, so the pointers stay valid.
        r->symbol.name = r->name.c_str();
        r->symbol.type = found->type;
        r->symbol.value = found->value;
        r->symbol.moduleName = r->module_name.c_str();
        return &s.w.keep(std::move(r))->symbol;
      });
}

// Checks the arguments, then settles the result in a fixed order. First comes an injected failure
// for a routine whose symbol value equals entry, then a native routine at entry, then a fixed
// result from routine_results, and last run_routine on the target.
STATUS wtxDirectCall(HWTX hWtx, TGT_ADDR_T entry, uint32_t *pRetVal,
                     uint32_t argCount, const uint32_t *args) {
  return guarded<STATUS>(
      hWtx, "wtxDirectCall", WTX_ERROR, Attached,
      [&](Sim_Target *) {
        std::string line =
            log_number(entry) + " " + log_number(argCount) + " [";
        // The argument text shows at most 16 words, and none when args is null.
        for (uint32_t i = 0; args && i < argCount && i < 16; ++i)
          line += (i ? " " : "") + log_number(args[i]);
        return line + "]";
      },
      [&](Call_Scope &s) {
        Sim_Target &t = *s.target;
        if (!pRetVal)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no result word given");
        // Checked before args is read, so the copy below takes at most Maximum_Task_Arguments
        // words.
        if (argCount > Maximum_Task_Arguments)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                          "a routine takes at most 10 arguments, " +
                              std::to_string(argCount) + " given");
        if (argCount && !args)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no arguments given");
        // Names without a symbol in the table never match.
        for (const std::string &name : t.faults.failing_routines) {
          const Symbol *sym = t.symbols.find_by_name(name);
          if (sym && sym->value == entry)
            throw Sim_Error(
                WTX_ERR_CALL_FAILED,
                "call of " + name +
                    " failed: fault injected by the target description");
        }
        std::vector<uint32_t> words(args, args + argCount);
        if (const Native_Routine *routine = native_routine_at(t, entry)) {
          // Value-initialized, so slots past argCount stay 0; with 3 arguments, slot 3 onward is
          // 0.
          Routine_Arguments a{};
          std::copy(words.begin(), words.end(), a.begin());
          *pRetVal = call_native(t, *routine, a);
          return WTX_OK;
        }
        // Reached only when no native routine sits at entry, so a native routine wins over a
        // configured result for the same address.
        for (const auto &[name, value] : t.faults.routine_results) {
          const Symbol *sym = t.symbols.find_by_name(name);
          if (sym && sym->value == entry) {
            *pRetVal = value;
            return WTX_OK;
          }
        }
        *pRetVal = run_routine(t, entry, words);
        return WTX_OK;
      });
}
