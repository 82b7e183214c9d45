/*
 * Keeps symbols in a vector in the order they were added, each stamped with a rising sequence
 * number; lookups scan the whole vector and skip hidden names.
 */
#include "simtarget/symbol_table.h"

#include <algorithm>

namespace simtarget {

void Symbol_Table::add(const std::string &name, uint32_t value, uint32_t type,
                       uint32_t module_id, const std::string &module_name) {
  symbols_.push_back(
      {name, value, type, module_id, module_name, next_sequence_++});
}

void Symbol_Table::remove_module(uint32_t module_id) {
  std::erase_if(symbols_, [module_id](const Symbol &s) {
    return s.module_id == module_id;
  });
}

const Symbol *Symbol_Table::find_by_name(const std::string &name) const {
  if (hidden_.count(name))
    return nullptr;
  const Symbol *found = nullptr;
  // The scan keeps the last match, so a module added later shadows an earlier symbol of the same
  // name.
  for (const Symbol &s : symbols_)
    if (s.name == name)
      found = &s; // later additions come later
  return found;
}

const Symbol *Symbol_Table::find_by_value(uint32_t value) const {
  const Symbol *best = nullptr;
  for (const Symbol &s : symbols_) {
    if (s.value > value || hidden_.count(s.name))
      continue;
    // A tie on value goes to the lower sequence, so a symbol at 0x100 added first wins over a
    // later alias at 0x100.
    if (!best || s.value > best->value ||
        (s.value == best->value && s.sequence < best->sequence))
      best = &s;
  }
  return best;
}

} // namespace simtarget
