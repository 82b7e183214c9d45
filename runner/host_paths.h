// Host file names as the runner's command line takes them.
#pragma once

#include <string>

// A name not beginning with "/" gets the current working directory and a
// "/" in front; then "." components are dropped and each ".." is dropped
// with the component before it (a ".." at the root is dropped alone).
// Links are not followed and nothing else changes.
std::string Full_Path(const std::string &name);

// A file (or directory) of that name exists; access rights are not tested.
bool File_Exists(const std::string &name);
