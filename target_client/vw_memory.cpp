// Target memory and the target's symbol table.

#include <cstring>

#include "target_client/vw_client_internal.h"

namespace Vw_Target {

namespace {

// The visible limit of a symbol name handed back by vw_get_symbol_value.
constexpr std::size_t Symbol_Name_Limit = 1023;
// How many 4-byte steps above the address the next symbol is sought.
constexpr int Next_Symbol_Probes = 9;

// Asks the target server for the symbol at the given value; the returned record tests false when
// wtxSymFind finds none.
Library_Record<WTX_SYMBOL> find_by_value(TGT_ADDR_T address) {
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_VALUE;
  request.value = address;
  return hold(wtxSymFind(wtx_handle, &request));
}

// A symbol with no name reads as the empty string, so vw_get_symbol_value compares it like any
// other name.
std::string name_of(const WTX_SYMBOL *symbol) {
  return symbol->name != nullptr ? symbol->name : "";
}

} // namespace

int32_t vw_read_target_memory(uint32_t address, uint32_t *length,
                              void *buffer) {
  if (!connection_open)
    return -1;
  // Reads *length bytes; *length is not changed to the count read, and every result except -1
  // counts as success.
  return wtxMemRead(wtx_handle, 0, address, buffer, *length, 0) == -1 ? -1 : 0;
}

int32_t vw_write_target_memory(uint32_t address, uint32_t length,
                               const void *buffer) {
  if (!connection_open)
    return -1;
  return wtxMemWrite(wtx_handle, 0, buffer, address, length, 0) == -1 ? -1 : 0;
}

// Gives nullopt both when the connection is closed and when the name is not found, so callers
// cannot tell the two apart.
std::optional<TGT_ADDR_T> find_symbol(const char *name) {
  if (!connection_open)
    return std::nullopt;
  WTX_SYM_FIND_DESC request{};
  request.searchKind = WTX_SYM_FIND_BY_NAME;
  request.name = name;
  const Library_Record<WTX_SYMBOL> symbol =
      hold(wtxSymFind(wtx_handle, &request));
  if (!symbol)
    return std::nullopt;
  return symbol->value;
}

int32_t vw_get_symbol(const char *name, uint32_t *value) {
  std::optional<TGT_ADDR_T> found = find_symbol(name);
  if (!found)
    return -1;
  *value = *found;
  return 0;
}

// The next symbol is sought at address+4, +8, up to +36. The first probe whose name differs from
// the first symbol's gives next; for example, "f" at 0x1000 and "g" found at 0x100C give 0x100C.
// If a probe finds nothing, or all nine keep the same name, next is 0xFFFFFFFF.
int32_t vw_get_symbol_value(uint32_t address, std::string *name,
                            uint32_t *value, uint32_t *next) {
  if (!connection_open)
    return -1;
  const Library_Record<WTX_SYMBOL> symbol = find_by_value(address);
  if (!symbol)
    return -1;
  const std::string first_name = name_of(symbol.get());
  *value = symbol->value;
  *name = first_name.substr(0, Symbol_Name_Limit);

  for (int i = 1; i <= Next_Symbol_Probes; ++i) {
    const Library_Record<WTX_SYMBOL> probe = find_by_value(address + 4 * i);
    if (!probe) {
      *next = 0xFFFFFFFFu;
      return 0;
    }
    // Compares against the whole first name, not the copy cut to Symbol_Name_Limit.
    if (name_of(probe.get()) != first_name) {
      *next = probe->value;
      return 0;
    }
  }
  *next = 0xFFFFFFFFu;
  return 0;
}

int32_t vw_get_opcode(uint32_t *address, void *buffer) {
  if (!connection_open)
    return -1;
  // Two bytes are read, and the result of the read is ignored: 0 comes back even if it failed.
  wtxMemRead(wtx_handle, 0, *address, buffer, 2, 0);
  return 0;
}

TGT_ADDR_T copy_text_to_target(const std::string &text) {
  if (!connection_open)
    return 0;
  // The size counts the terminating NUL, so the target gets a C string. A return of 0 means a
  // closed connection, a failed allocation or a failed write.
  const uint32_t size = static_cast<uint32_t>(text.size() + 1);
  const TGT_ADDR_T address = wtxMemAlloc(wtx_handle, 0, size);
  if (address == 0)
    return 0;
  if (wtxMemWrite(wtx_handle, 0, text.c_str(), address, size, 0) == -1)
    return 0;
  return address;
}

} // namespace Vw_Target
