#include "runner/host_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

std::string Full_Path(const std::string &name) {
  std::string path = name;
  if (path.empty() || path[0] != '/')
    path = std::filesystem::current_path().string() + "/" + path;
  std::vector<std::string> components;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string component = path.substr(start, end - start);
    if (component == "..") {
      if (!components.empty())
        components.pop_back();
    } else if (component != ".") {
      components.push_back(std::move(component));
    }
    start = end + 1;
  }
  std::string result;
  for (const auto &component : components)
    result += "/" + component;
  return result.empty() ? "/" : result;
}

bool File_Exists(const std::string &name) {
  struct stat info;
  return ::stat(name.c_str(), &info) == 0;
}
