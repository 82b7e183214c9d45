/*
 * Places a parsed module into target memory and adds its symbols to the target. load_module first
 * reads the file. It then drops any module already loaded under the same name and gives each
 * section either its fixed range or a 16-byte-aligned pool block. Next it patches each fixup word
 * from the module's own labels and the target's symbol table, and only then writes the bytes.
 * Every block taken is recorded in the Loaded_Module, so unload_module, or a load that fails part
 * way, can release them.
 */
#include "simtarget/module_loader.h"
#include "simtarget/big_endian.h"

#include <filesystem>
#include <map>

#include "simtarget/module_source.h"
#include "simtarget/sim_error.h"
#include "simtarget/sim_target.h"
#include "simtarget/text_format.h"

namespace simtarget {
namespace {

// Kinds 2, 3 and 4 (text, data, bss) get their own symbol types; any other kind, such as one set
// with a kind attribute, gives an absolute symbol.
uint32_t symbol_type(uint32_t kind) {
  switch (kind) {
  case 2:
    return Symbol_Text;
  case 3:
    return Symbol_Data;
  case 4:
    return Symbol_Bss;
  default:
    return Symbol_Absolute;
  }
}

// Builds the owner text for an overlap message: the loaded module whose block list holds that
// block start, or else only the block's address.
std::string describe_owner(const Sim_Target &t, uint32_t block) {
  for (const auto &[id, m] : t.modules)
    for (uint32_t b : m.blocks)
      if (b == block)
        return "module " + m.name;
  return "memory in use at 0x" + hex(block);
}

} // namespace

void resolve_fixups(Module_Source &source,
                    const std::map<std::string, uint32_t> &values) {
  for (Section_Source &s : source.sections) {
    for (const Fixup &f : s.fixups) {
      auto it = values.find(f.value.symbol);
      uint32_t v = (it == values.end() ? 0 : it->second) + f.value.offset;
      store_be32(&s.bytes[f.offset], v);
    }
  }
}

std::string module_base_name(const std::string &path) {
  return std::filesystem::path(path).filename().string();
}

// An unknown id is ignored, so unloading the same module twice does nothing the second time.
void unload_module(Sim_Target &t, uint32_t module_id) {
  auto it = t.modules.find(module_id);
  if (it == t.modules.end())
    return;
  for (uint32_t block : it->second.blocks)
    t.memory.release(block);
  t.symbols.remove_module(module_id);
  t.modules.erase(it);
}

Loaded_Module &load_module(Sim_Target &t, const std::string &path) {
  return load_module(t, path, module_base_name(path));
}

Loaded_Module &load_module(Sim_Target &t, const std::string &path,
                           const std::string &name) {
  Module_Source source;
  // The file is parsed before anything is unloaded, so a missing or malformed file leaves a loaded
  // module of that name in place.
  try {
    source = read_module_file(path);
  } catch (const Module_Error &e) {
    throw Sim_Error(WTX_ERR_OBJ_LOAD_FAILED, e.what());
  }
  // Unloading first frees the old copy's memory and symbols, so the new copy can take the same
  // fixed ranges. The loop stops at the first match because the erase inside unload_module
  // invalidates the iteration.
  for (auto &[id, m] : t.modules) {
    if (m.name == name) {
      unload_module(t, id);
      break;
    }
  }
  Loaded_Module module;
  module.id = t.next_module_id++;
  module.name = name;
  // Releases every block placed so far for this module; it runs before each throw so a failed load
  // keeps no target memory.
  auto give_back = [&] {
    for (uint32_t block : module.blocks)
      t.memory.release(block);
  };
  for (const Section_Source &s : source.sections) {
    auto size = static_cast<uint32_t>(s.bytes.size());
    uint32_t address;
    if (s.address) {
      // A fixed address must be word aligned and its whole range free. A section at 0x10002 fails
      // the alignment test and is never reserved; the overlap lookup then decides between the two
      // messages.
      if (*s.address % 4 != 0 || !t.memory.reserve(*s.address, size)) {
        auto owner = t.memory.overlapping_block(*s.address, size);
        give_back();
        std::string why = owner ? "overlaps " + describe_owner(t, *owner)
                                : "is not in loadable target memory";
        throw Sim_Error(WTX_ERR_OBJ_LOAD_FAILED,
                        s.place.file + ":" + std::to_string(s.place.line) +
                            ": section " + s.name + " at 0x" + hex(*s.address) +
                            " (" + std::to_string(size) + " bytes) " + why);
      }
      address = *s.address;
    } else {
      address = t.memory.allocate(size, 16);
      if (address == 0) {
        give_back();
        throw Sim_Error(WTX_ERR_OBJ_LOAD_FAILED,
                        path + ": no target memory for section " + s.name +
                            " (" + std::to_string(size) + " bytes)");
      }
    }
    module.blocks.push_back(address);
    module.sections.push_back({s.name, s.kind, address, size, s.segment_type});
  }
  // Names: the module's own labels first, then the target's table.
  std::map<std::string, uint32_t> own;
  // A label's value is its section's load address plus its offset, so labels can be valued only
  // after every section is placed.
  for (const Label &l : source.labels)
    own[l.name] = module.sections[l.section].address + l.offset;
  std::map<std::string, uint32_t> external;
  for (const std::string &name : source.externs) {
    if (own.count(name))
      continue;
    if (const Symbol *s = t.symbols.find_by_name(name))
      external[name] = s->value;
    else
      module.undefined.push_back(name);
  }
  std::map<std::string, uint32_t> values = external;
  values.insert(own.begin(), own.end()); // no name is in both
  resolve_fixups(source, values);
  // The bytes are written only after the fixups are patched, so target memory never holds the
  // placeholder words.
  for (size_t i = 0; i < source.sections.size(); ++i)
    t.memory.poke(module.sections[i].address, source.sections[i].bytes.data(),
                  static_cast<uint32_t>(source.sections[i].bytes.size()));
  for (const Label &l : source.labels)
    t.symbols.add(l.name, own[l.name],
                  symbol_type(source.sections[l.section].kind), module.id,
                  module.name);
  // The id is copied out because module is moved into the map in the same statement.
  uint32_t id = module.id;
  return t.modules.emplace(id, std::move(module)).first->second;
}

} // namespace simtarget
