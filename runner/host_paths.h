// Host file names as the runner's command line takes them.
#pragma once

#include <string>

#include "common/full_path.h"

// A file (or directory) of that name exists; access rights are not tested.
bool File_Exists(const std::string &name);
