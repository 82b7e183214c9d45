// Connects data collection to the command layer, which sits below it and
// reaches it only through Data_Collection_Hooks: each program calls this once
// at start-up, before its first download.
#pragma once

void Install_Data_Collection_Hooks();
