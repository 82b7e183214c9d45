// Putting an object module onto the target, finding where its sections went,
// and taking it off again.

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "target_client/vw_client_internal.h"

namespace Vw_Target {

namespace {

constexpr int Load_Tries = 5;
// At most this many undefined symbols are listed.
constexpr int Undefined_Symbol_Lines = 100;

// Whether the download's error trap is armed. Every target-server call is
// made on the main thread.
bool trap_armed = false;

// The trap's handler: while the trap is armed a failing call throws;
// otherwise the call comes back with its failure, as it does on a connection
// without a handler.
bool trap_handler(HWTX handle, void *client_data, void *call_data) {
  if (!trap_armed)
    return true;
  return wtxErrExceptionFunc(handle, client_data, call_data);
}

// The WTX error trap around one step: a failing target-server call inside
// the step ends the step early. The trap is disarmed on every path out, and
// its handler taken away. A handler whose removal failed stays on the
// connection disarmed: no later call of the download, nor of anything after
// it, is cut short by it.
class Error_Trap {
public:
  Error_Trap() {
    wtxErrClear(wtx_handle);
    id_ = wtxErrHandlerAdd(wtx_handle, trap_handler, this);
    trap_armed = id_ != 0;
  }
  ~Error_Trap() {
    trap_armed = false;
    if (id_ != 0)
      release_quietly([&] { wtxErrHandlerRemove(wtx_handle, id_); });
  }
  Error_Trap(const Error_Trap &) = delete;
  Error_Trap &operator=(const Error_Trap &) = delete;

private:
  WTX_HANDLER_T id_ = 0;
};

// Points the target's default directory at the host's working directory
// with the error trap armed. A step that the trap cut short counts as done:
// the download goes on as after any other failure of the step but a missing
// ioDefPathSet.
int32_t set_target_cwd_trapped() {
  Error_Trap trap;
  try {
    return set_target_cwd(host_cwd().c_str());
  } catch (const WtxErrException &) {
    return 0;
  }
}

// Reopens the connection to the target named at the first attach.
void reopen_connection() {
  wtxToolDetach(wtx_handle);
  wtxTerminate(wtx_handle);
  connection_open = false;
  vw_initialize(target_name_copy.c_str());
}

WTX_LD_M_RESULT *load_module(const char *file) {
  WTX_LD_M_FILE_DESC desc{};
  desc.filename = file;
  desc.loadFlag = 6;
  for (int attempt = 0; attempt < Load_Tries; ++attempt) {
    const uint32_t flag = attempt % 2 == 0 ? 2 : 1;
    if (WTX_LD_M_RESULT *result = wtxObjModuleLoad(wtx_handle, 0, &desc, flag))
      return result;
    print_line("Orvo daemon: wtxObjModuleLoad returned error message: %s",
               wtxErrMsgGet(wtx_handle));
  }
  return nullptr;
}

// A piece of a module: a section of a load result, or a segment of the
// module information.
struct Module_Piece {
  uint32_t kind;
  uint32_t address;
  uint32_t length;
};

// How the pieces of one kind of list are told apart, and reported.
struct Piece_Rules {
  uint32_t text;
  uint32_t data;
  uint32_t bss;
  std::optional<uint32_t> skipped;
  void (*report_repeated)(const char *name);
  void (*report_unknown)(uint32_t kind);
};

const Piece_Rules section_rules{
    WTX_SECTION_TEXT,
    WTX_SECTION_DATA,
    WTX_SECTION_BSS,
    WTX_SECTION_SKIPPED,
    [](const char *name) {
      print_line("Orvo daemon: more than one %s section encountered.", name);
    },
    [](uint32_t) {
      print_line("Orvo daemon: encountered unknown section type.");
    },
};

const Piece_Rules segment_rules{
    WTX_SEGMENT_TEXT,
    WTX_SEGMENT_DATA,
    WTX_SEGMENT_BSS,
    std::nullopt,
    [](const char *name) {
      print_line("Orvo daemon: encountered more than one %s segment.", name);
    },
    [](uint32_t kind) {
      print_line("Orvo daemon: encountered unknown segment type: %d",
                 static_cast<int>(kind));
    },
};

// Sets the start address of each text, data and bss piece (each out-word 0
// on entry) and, when text_size is not null, the text size; -1 after a
// repeated or unknown kind, with the out-words as far as they were set.
int32_t place_pieces(const std::vector<Module_Piece> &pieces,
                     const Piece_Rules &rules, uint32_t *text, uint32_t *data,
                     uint32_t *bss, uint32_t *text_size) {
  for (const Module_Piece &piece : pieces) {
    if (piece.kind == rules.skipped)
      continue;
    uint32_t *slot = nullptr;
    const char *name = nullptr;
    if (piece.kind == rules.text)
      slot = text, name = "text";
    else if (piece.kind == rules.data)
      slot = data, name = "data";
    else if (piece.kind == rules.bss)
      slot = bss, name = "bss";
    if (slot == nullptr) {
      rules.report_unknown(piece.kind);
      return -1;
    }
    if (*slot != 0) {
      rules.report_repeated(name);
      return -1;
    }
    *slot = piece.address;
    if (slot == text && text_size != nullptr)
      *text_size = piece.length;
  }
  return 0;
}

int32_t read_sections(const WTX_LD_M_RESULT &result, uint32_t *text,
                      uint32_t *data, uint32_t *bss) {
  std::vector<Module_Piece> pieces;
  for (uint32_t i = 0; i < result.nSections; ++i)
    pieces.push_back({result.sections[i].kind, result.sections[i].address, 0});
  return place_pieces(pieces, section_rules, text, data, bss, nullptr);
}

} // namespace

int32_t vw_download(const char *file, uint32_t * /*unused1*/,
                    uint32_t * /*unused2*/, uint32_t * /*unused3*/,
                    uint32_t *text_start, uint32_t *data_start,
                    uint32_t *bss_start, uint32_t * /*unused4*/) {
  *text_start = *data_start = *bss_start = 0;
  // Before the first attach and after vw_quit there is no target to load on.
  if (!is_attached)
    return -1;

  // A reopen that failed in an earlier download left no usable connection:
  // the working-directory step then counts as cut short, as after a failing
  // call inside it, and the reopen below tries the target again.
  if (connection_open && set_target_cwd_trapped() == -1)
    return -1;

  std::this_thread::sleep_for(std::chrono::milliseconds(download_wait_ms));
  reopen_connection();
  if (!connection_open) {
    // vw_initialize has said why; no load goes over an unusable handle.
    print_line("Orvo daemon: vw_download failed.");
    return -1;
  }

  // A breakpoint that a stopped program left planted would stop the program
  // loaded now where nobody set one: none may be left before the load.
  if (!delete_left_breakpoints()) {
    print_line("Orvo daemon: vw_download failed.");
    return -1;
  }

  setup_vio();
  const Library_Record<WTX_LD_M_RESULT> result = hold(load_module(file));
  if (!result) {
    print_line("Orvo daemon: vw_download failed.");
    return -1;
  }
  if (result->undefSyms != nullptr) {
    print_undefined_symbols(result->undefSyms);
    vw_unload(file);
    return -1;
  }
  // A module refused for its sections is taken off again, as one refused
  // for its undefined symbols is: nothing of a refused download stays.
  if (read_sections(*result, text_start, data_start, bss_start) != 0) {
    vw_unload(file);
    return -1;
  }
  return 0;
}

int32_t print_undefined_symbols(const WTX_UNDEF_SYM *list) {
  print_line("Orvo daemon: Undefined Symbols:");
  int counter = 0;
  for (const WTX_UNDEF_SYM *node = list;
       node != nullptr && counter < Undefined_Symbol_Lines;
       node = node->next, ++counter)
    if (node->name != nullptr)
      print_line(" Symbol %d %s", counter, node->name);
  return 0;
}

std::string base_name(const char *path) {
  return std::filesystem::path(path ? path : "").filename().string();
}

void path_directory(const char *path, std::string *destination) {
  *destination = path ? path : "";
  const std::size_t slash = destination->rfind('/');
  if (slash == std::string::npos)
    return;
  destination->resize(slash == 0 ? 1 : slash);
}

int32_t vw_unload(const char *file) {
  if (!connection_open)
    return -1;
  const int32_t id = wtxObjModuleFindId(wtx_handle, 0, base_name(file).c_str());
  if (id == -1)
    return -1;
  if (wtxObjModuleUnload(wtx_handle, 0, 0, static_cast<uint32_t>(id)) !=
      WTX_OK) {
    print_line("Orvo daemon: call to wtxObjModuleUnload(%s) failed.  Error "
               "Message: %s",
               file ? file : "", wtxErrMsgGet(wtx_handle));
    return -1;
  }
  return 0;
}

int32_t scan_module_segments(const WTX_MODULE_INFO *info, uint32_t *text_start,
                             uint32_t *data_start, uint32_t *bss_start,
                             uint32_t *text_size) {
  std::vector<Module_Piece> pieces;
  for (uint32_t i = 0; i < info->nSegments; ++i) {
    const WTX_SEGMENT &segment = info->segments[i];
    pieces.push_back({segment.type, segment.address, segment.length});
  }
  return place_pieces(pieces, segment_rules, text_start, data_start, bss_start,
                      text_size);
}

int32_t vw_get_reloc_info(const char *file, uint32_t *text_start,
                          uint32_t *data_start, uint32_t *bss_start,
                          uint32_t *spare, uint32_t *text_size) {
  if (!connection_open)
    return -1;
  const int32_t id = wtxObjModuleFindId(wtx_handle, 0, base_name(file).c_str());
  if (id == -1)
    return -1;
  const Library_Record<WTX_MODULE_INFO> info =
      hold(wtxObjModuleInfoGet(wtx_handle, 0, static_cast<uint32_t>(id)));
  if (!info)
    return -1;
  *text_start = *data_start = *bss_start = *spare = *text_size = 0;
  return scan_module_segments(info.get(), text_start, data_start, bss_start,
                              text_size);
}

} // namespace Vw_Target
