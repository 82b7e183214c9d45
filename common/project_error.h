// Base of every named error kind of the system, and the range error.
#pragma once

#include <stdexcept>
#include <string>

// An error kind named MODULE.NAME in the design is a class NAME in namespace
// Module deriving from Project_Error; full_name() gives "MODULE.NAME" and
// simple_name() the part after the last '.'.
class Project_Error : public std::runtime_error {
public:
  explicit Project_Error(const std::string &full_name)
      : std::runtime_error(full_name) {}
  std::string full_name() const { return what(); }
  std::string simple_name() const {
    std::string n = what();
    auto dot = n.rfind('.');
    return dot == std::string::npos ? n : n.substr(dot + 1);
  }
};

// An index, range or null-reference check that failed.
class Constraint_Error : public Project_Error {
public:
  Constraint_Error() : Project_Error("CONSTRAINT_ERROR") {}
  explicit Constraint_Error(const std::string &detail)
      : Project_Error("CONSTRAINT_ERROR"), detail_(detail) {}
  const std::string &detail() const { return detail_; }

private:
  std::string detail_;
};

// Declares `class NAME : public Project_Error` whose full name is
// "MODULE.NAME".
#define ORVO_ERROR_KIND(MODULE, NAME)                                          \
  class NAME : public ::Project_Error {                                        \
  public:                                                                      \
    NAME() : ::Project_Error(#MODULE "." #NAME) {}                             \
  }
