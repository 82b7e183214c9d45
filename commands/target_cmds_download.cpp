// Downloading and unloading executables, and the load records that keep the
// segment addresses of each file name's first download.
#include <array>
#include <memory>
#include <string>

#include "commands/data_collection_hooks.h"
#include "commands/interrupt_request.h"
#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/run_options.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

namespace {

struct Load_Record {
  std::unique_ptr<std::string> Name;
  int32_t Text = -1;
  int32_t Data = -1;
  int32_t Bss = -1;

  bool Free() const { return Text == 0 || Text == -1; }
};

constexpr std::size_t Load_Record_Count = 100;
std::array<Load_Record, Load_Record_Count> load_records;

// The record of that name, or null; where_free gets the first free record
// (null when the table is full). The search ends at the first free record.
Load_Record *find_record(const std::string &name, Load_Record **where_free) {
  *where_free = nullptr;
  for (Load_Record &record : load_records) {
    if (record.Free()) {
      *where_free = &record;
      return nullptr;
    }
    if (*record.Name == name)
      return &record;
  }
  return nullptr;
}

void copy_words(const Load_Record &record, int32_t &text, int32_t &data,
                int32_t &bss) {
  text = record.Text;
  data = record.Data;
  bss = record.Bss;
}

// The object name of the file, when it fits the client's name buffer.
bool object_name_of(const std::string &name, std::string &object) {
  object = Object_File_Name(name);
  return Fits_C_Buffer(object, "Object file name");
}

} // namespace

void Reset_Load_Records() { load_records = {}; }

std::string Object_File_Name(const std::string &name) {
  const std::string zef = ".zef";
  if (name.size() > zef.size() &&
      name.compare(name.size() - zef.size(), zef.size(), zef) == 0)
    return name.substr(0, name.size() - zef.size()) + ".omf";
  return name + ".omf";
}

void File_Name_To_C(const std::string &name, int32_t &text, int32_t &data,
                    int32_t &bss) {
  text = data = bss = -1;
  Load_Record *free_record = nullptr;
  if (const Load_Record *record = find_record(name, &free_record))
    copy_words(*record, text, data, bss);
}

// With all records taken, a new name is not recorded: its module stays
// loaded, and File_Name_To_C answers -1 for it.
void Paths_To_C(const std::string &name, int32_t &text, int32_t &data,
                int32_t &bss) {
  Load_Record *free_record = nullptr;
  if (const Load_Record *record = find_record(name, &free_record)) {
    copy_words(*record, text, data, bss);
    return;
  }
  if (free_record == nullptr)
    return;
  free_record->Name = std::make_unique<std::string>(name);
  free_record->Text = text;
  free_record->Data = data;
  free_record->Bss = bss;
}

int32_t Download(const std::string &name, bool /*force*/, bool /*load*/,
                 Load_Words &words) {
  std::string object;
  if (!object_name_of(name, object))
    return -1;
  // A new program replaces whatever an earlier one left for its next run:
  // an interrupt request kept for it, an event kept for its next go.
  Interrupt_Request::Download_Begins();
  Forget_Saved_Event();
  Run_State = LOADING;
  int32_t earlier[3];
  File_Name_To_C(name, earlier[0], earlier[1], earlier[2]);
  uint32_t unused[3] = {static_cast<uint32_t>(earlier[0]),
                        static_cast<uint32_t>(earlier[1]),
                        static_cast<uint32_t>(earlier[2])};
  uint32_t last_word = 1;
  uint32_t text = 0, data = 0, bss = 0;
  if (Vw_Binding::vw_download(object.c_str(), &unused[0], &unused[1],
                              &unused[2], &text, &data, &bss,
                              &last_word) != 0) {
    // Nothing is loading any more, and nothing was loaded to run: an
    // interrupt request kept for the download goes with it, and a Ctrl-C
    // from now on finds nothing to keep.
    Run_State = IDLE;
    Interrupt_Request::Drop_Kept();
    return -1;
  }
  // The download goes on through the profiling switch and the data transfer:
  // an interrupt request made meanwhile is still kept for the program. Once
  // they are done, or one of them raises, nothing is loading.
  struct Loaded {
    ~Loaded() { Run_State = IDLE; }
  } loaded;

  int32_t recorded[3] = {static_cast<int32_t>(text), static_cast<int32_t>(data),
                         static_cast<int32_t>(bss)};
  Paths_To_C(name, recorded[0], recorded[1], recorded[2]);
  const Data_Collection_Hooks::Hooks &hooks =
      Data_Collection_Hooks::Installed();
  if (hooks.Start_Profiling)
    hooks.Start_Profiling(name, Run_Options.Profiling);
  if (hooks.Download_Data)
    hooks.Download_Data(name);
  Stepping = false;
  words = Load_Words{1, 0, 1, 1};
  return 0;
}

int32_t Get_Reloc_Info(const std::string &name, Reloc_Info &info) {
  std::string object;
  if (!object_name_of(name, object))
    return -1;
  return Vw_Binding::vw_get_reloc_info(object.c_str(), &info.Text, &info.Data,
                                       &info.Bss, &info.Spare, &info.Text_Size);
}

int32_t Unload_File(const std::string &name) {
  std::string object;
  if (!object_name_of(name, object))
    return -1;
  return Vw_Binding::vw_unload(object.c_str()) == 0 ? 0 : -1;
}

int32_t Unload(const std::string &name) { return Unload_File(name); }

} // namespace Target_Cmds
