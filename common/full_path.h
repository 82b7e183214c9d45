// The full path of a file name, formed without consulting the file system.
#pragma once

#include <optional>
#include <string>

// A name that does not begin with "/" gets the current working directory and
// a "/" in front. Then, from left to right, a "." component is dropped and a
// ".." component is dropped together with the component before it; at the
// root there is nothing before it, so the root's ".." is the root. No link is
// followed; everything else stays as it is. A name that begins with "/" never
// needs the working directory; for one that does not, there is no full path
// when the working directory cannot be read (it was removed, say).
std::optional<std::string> Full_Path(const std::string &name);

// The same with the working directory given.
std::string Full_Path(const std::string &name, const std::string &directory);
