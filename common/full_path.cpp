/*
 * Builds an absolute path by joining a relative name to a directory, then resolving "." and ".."
 * components textually in one left-to-right pass over the joined string.
 */
#include "common/full_path.h"

#include <filesystem>
#include <vector>

std::string Full_Path(const std::string &name, const std::string &directory) {
  std::string path = name;
  if (path.empty() || path.front() != '/')
    path = directory +
           (!directory.empty() && directory.back() == '/' ? "" : "/") + name;

  std::vector<std::string> kept;
  // Starts past the leading slash; "x/../y" under "/home" becomes "/home/x/../y", keeps home and
  // x, pops x at "..", adds y, giving "/home/y".
  std::size_t start = 1;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string component = path.substr(start, slash - start);
    if (component == "..") {
      if (!kept.empty())
        kept.pop_back();
    } else if (component != ".") {
      kept.push_back(component);
    }
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }

  std::string full;
  for (const std::string &component : kept)
    full += "/" + component;
  return full.empty() ? "/" : full;
}

std::optional<std::string> Full_Path(const std::string &name) {
  if (!name.empty() && name.front() == '/')
    return Full_Path(name, "/");
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error)
    return std::nullopt;
  return Full_Path(name, directory.string());
}
