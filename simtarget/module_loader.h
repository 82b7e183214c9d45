// Puts a module read from its file into target memory, resolves its names
// against the target's symbol table and adds its symbols.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace simtarget {

struct Sim_Target;
struct Loaded_Module;
struct Module_Source;

// Writes each name's value (plus its offset) into the words that refer to
// it; a name missing from values counts as 0.
void resolve_fixups(Module_Source &source,
                    const std::map<std::string, uint32_t> &values);

// The module's name: the part of the path after the last '/'.
std::string module_base_name(const std::string &path);

// Loads the module file (a host path, opened as given). A module of the same
// name is replaced. Throws Sim_Error (WTX_ERR_OBJ_LOAD_FAILED) naming the
// file, and the line where there is one, when the file is missing or
// malformed or a fixed range is taken. Unresolved names do not fail the
// load: they are listed in the module's undefined names.
Loaded_Module &load_module(Sim_Target &target, const std::string &path);
// The same, with the module named as given instead of by its file.
Loaded_Module &load_module(Sim_Target &target, const std::string &path,
                           const std::string &name);

// Frees the module's memory and removes its symbols.
void unload_module(Sim_Target &target, uint32_t module_id);

} // namespace simtarget
