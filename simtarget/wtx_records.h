// The records the tool interface hands out, each with the storage its
// pointers point into. They live until wtxResultFree or reset().
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "simtarget/sim_world.h"

namespace simtarget {

struct Symbol_Record : Record {
  WTX_SYMBOL symbol{};
  std::string name, module_name;
  const void *key() const { return &symbol; }
};

struct Event_Record : Record {
  WTX_EVENT_DESC event{};
  std::string text;
  std::vector<uint8_t> data;
  const void *key() const { return &event; }
};

struct Load_Result_Record : Record {
  WTX_LD_M_RESULT result{};
  std::string module_name;
  std::vector<WTX_LD_SECTION> sections;
  std::deque<WTX_UNDEF_SYM> undefined; // stable addresses for the links
  std::deque<std::string> undefined_names;
  const void *key() const { return &result; }
};

struct Module_Info_Record : Record {
  WTX_MODULE_INFO info{};
  std::string module_name;
  std::vector<WTX_SEGMENT> segments;
  const void *key() const { return &info; }
};

struct Ts_Info_Record : Record {
  WTX_TS_INFO info{};
  std::string target_name, server_name, server_version;
  const void *key() const { return &info; }
};

} // namespace simtarget
