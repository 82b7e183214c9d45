/*
 * Tests existence with stat, which follows links, so a dangling link counts as missing.
 */
#include "runner/host_paths.h"

#include <sys/stat.h>

bool File_Exists(const std::string &name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0;
}
