// Object modules.
#include "simtarget/call_log_format.h"
#include "simtarget/module_loader.h"
#include "simtarget/module_source.h"
#include "simtarget/sim_world.h"
#include "simtarget/wtx_records.h"

using namespace simtarget;

namespace {

// Passed as the fourth argument to guarded by every entry point in this file.
constexpr bool Attached = true;

// Returns the module with the given id by reference into t.modules, or throws WTX_ERR_OBJ_UNKNOWN
// for an id not present.
Loaded_Module &need_module(Sim_Target &t, uint32_t id) {
  auto it = t.modules.find(id);
  if (it == t.modules.end())
    throw Sim_Error(WTX_ERR_OBJ_UNKNOWN,
                    "no module with id " + std::to_string(id));
  return it->second;
}

} // namespace

// Loads the named object file and returns a WTX_LD_M_RESULT built in a record kept by s.w. The
// result lists the module's sections and its undefined symbols as a linked list.
WTX_LD_M_RESULT *wtxObjModuleLoad(HWTX hWtx, uint32_t reserved,
                                  const WTX_LD_M_FILE_DESC *desc,
                                  uint32_t loadFlag) {
  return guarded<WTX_LD_M_RESULT *>(
      hWtx, "wtxObjModuleLoad", nullptr, Attached,
      [&](Sim_Target *) {
        std::string d = "null";
        if (desc)
          d = "{" + log_text(desc->filename) + " " +
              log_number(desc->moduleId) + " " + log_number(desc->loadFlag) +
              " " + log_number(desc->nSections) + " " +
              log_number(desc->reserved4) + " " + log_number(desc->reserved5) +
              " " + log_number(desc->reserved6) + "}";
        return log_number(reserved) + " " + d + " " + log_number(loadFlag);
      },
      [&](Call_Scope &s) {
        Sim_Target &t = *s.target;
        if (!desc || !desc->filename)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT,
                          "no object file name given");
        // failing_loads counts down once per failed call: with a value of 2, the next two loads
        // fail and the third goes on to load_module.
        if (t.faults.failing_loads > 0) {
          --t.faults.failing_loads;
          throw Sim_Error(
              WTX_ERR_OBJ_LOAD_FAILED,
              std::string("loading ") + desc->filename +
                  " failed: fault injected by the target description");
        }
        Loaded_Module &m = load_module(t, desc->filename);
        // Stored on the module so wtxObjModuleInfoGet can report it later.
        m.load_flag = loadFlag;
        auto r = std::make_unique<Load_Result_Record>();
        r->module_name = m.name;
        for (size_t i = 0; i < m.sections.size(); ++i) {
          const Loaded_Section &sec = m.sections[i];
          WTX_LD_SECTION entry{};
          // Section ids are 1-based positions in m.sections, so the first section gets id 1.
          entry.sectionId = static_cast<uint32_t>(i + 1);
          entry.kind = sec.kind;
          entry.address = sec.address;
          entry.length = sec.length;
          r->sections.push_back(entry);
        }
        // Names go into a deque so each c_str pointer keeps pointing at its string while more
        // names are appended. Each new node is linked from the one before it, and the last node's
        // next stays null from value-initialization. For undefined names a, b and c, a links to b
        // and b links to c.
        for (const std::string &name : m.undefined) {
          r->undefined_names.push_back(name);
          WTX_UNDEF_SYM node{};
          node.name = r->undefined_names.back().c_str();
          r->undefined.push_back(node);
          if (r->undefined.size() > 1)
            r->undefined[r->undefined.size() - 2].next = &r->undefined.back();
        }
        r->result.moduleName = r->module_name.c_str();
        r->result.moduleId = m.id;
        r->result.loadFlag = loadFlag;
        r->result.nSections = static_cast<uint32_t>(r->sections.size());
        // Empty lists give null pointers rather than data() of an empty container.
        r->result.sections = r->sections.empty() ? nullptr : r->sections.data();
        r->result.undefSyms =
            r->undefined.empty() ? nullptr : &r->undefined.front();
        return &s.w.keep(std::move(r))->result;
      });
}

// Returns the id of the first module, in t.modules iteration order, whose name equals name.
int32_t wtxObjModuleFindId(HWTX hWtx, uint32_t reserved, const char *name) {
  return guarded<int32_t>(
      hWtx, "wtxObjModuleFindId", -1, Attached,
      [&](Sim_Target *) { return log_number(reserved) + " " + log_text(name); },
      [&](Call_Scope &s) {
        if (!name)
          throw Sim_Error(WTX_ERR_INVALID_ARGUMENT, "no module name given");
        for (const auto &[id, m] : s.target->modules)
          if (m.name == name)
            return static_cast<int32_t>(id);
        return -1; // a result, not a failure
      });
}

// Describes a loaded module's segments. Each section uses its own segment_type, or else
// default_segment_type of its kind; a section with neither is left out, so nSegments can be
// smaller than the section count.
WTX_MODULE_INFO *wtxObjModuleInfoGet(HWTX hWtx, uint32_t reserved,
                                     uint32_t moduleId) {
  return guarded<WTX_MODULE_INFO *>(
      hWtx, "wtxObjModuleInfoGet", nullptr, Attached,
      [&](Sim_Target *) {
        return log_number(reserved) + " " + log_number(moduleId);
      },
      [&](Call_Scope &s) {
        const Loaded_Module &m = need_module(*s.target, moduleId);
        auto r = std::make_unique<Module_Info_Record>();
        r->module_name = m.name;
        for (const Loaded_Section &sec : m.sections) {
          auto type = sec.segment_type ? sec.segment_type
                                       : default_segment_type(sec.kind);
          if (type)
            r->segments.push_back({*type, sec.address, sec.length, 0});
        }
        r->info.moduleId = m.id;
        r->info.moduleName = r->module_name.c_str();
        r->info.loadFlag = m.load_flag;
        r->info.nSegments = static_cast<uint32_t>(r->segments.size());
        r->info.segments = r->segments.empty() ? nullptr : r->segments.data();
        return &s.w.keep(std::move(r))->info;
      });
}

STATUS wtxObjModuleUnload(HWTX hWtx, uint32_t reserved1, uint32_t reserved2,
                          uint32_t moduleId) {
  return guarded<STATUS>(
      hWtx, "wtxObjModuleUnload", WTX_ERROR, Attached,
      [&](Sim_Target *) {
        return log_number(reserved1) + " " + log_number(reserved2) + " " +
               log_number(moduleId);
      },
      [&](Call_Scope &s) {
        // Called first so an unknown id raises WTX_ERR_OBJ_UNKNOWN before unload_module runs.
        need_module(*s.target, moduleId);
        unload_module(*s.target, moduleId);
        return WTX_OK;
      });
}
