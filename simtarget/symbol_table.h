// The target's symbol table: its own routines and variables, then the
// symbols of each loaded module.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace simtarget {

// Symbol types, as wtxSymFind reports them.
enum : uint32_t {
  Symbol_Absolute = 0x03,
  Symbol_Text = 0x05,
  Symbol_Data = 0x07,
  Symbol_Bss = 0x09,
};

struct Symbol {
  std::string name;
  uint32_t value;
  uint32_t type;
  uint32_t module_id;      // 0 for the target's own
  std::string module_name; // "" for the target's own
  uint64_t sequence;       // order of addition
};

class Symbol_Table {
public:
  void add(const std::string &name, uint32_t value, uint32_t type,
           uint32_t module_id, const std::string &module_name);
  void remove_module(uint32_t module_id);
  // Makes a name invisible to every lookup, now and after later loads.
  void hide(const std::string &name) { hidden_.insert(name); }

  // The most recently added symbol of exactly that name.
  const Symbol *find_by_name(const std::string &name) const;
  // The symbol with the greatest value at or below the value; among
  // symbols of one value, the one added first.
  const Symbol *find_by_value(uint32_t value) const;

private:
  std::vector<Symbol> symbols_;
  std::set<std::string> hidden_;
  uint64_t next_sequence_ = 0;
};

} // namespace simtarget
