/*
 * Fills a Data_Collection_Hooks::Hooks record with the profiling start and the HOST_XRCOV download
 * and upload, then hands it to the command layer.
 */
#include "collect/data_collection.h"

#include "collect/host_prof.h"
#include "collect/host_xrcov.h"
#include "commands/data_collection_hooks.h"

void Install_Data_Collection_Hooks() {
  Data_Collection_Hooks::Hooks hooks;
  hooks.Start_Profiling = Host_Prof::Start_Profiling;
  hooks.Download_Data = Host_Xrcov::Download_Data;
  hooks.Upload_Data = Host_Xrcov::Upload_Data;
  Data_Collection_Hooks::Install(hooks);
}
