// Helpers of the configuration reader's tests: temporary file trees, a
// fixture that gives every test a fresh reader, output capture and forked
// children for the paths that end the program.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_binding.h"
#include "config/config_eval.h"
#include "config/config_state.h"
#include "config/tesk_config.h"
#include "tests/support/scoped_work_directory.h"

using namespace Tesk_Config;

namespace config_test {

// A temporary directory, removed with everything in it.
class Temp_Tree {
public:
  Temp_Tree() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cfgtest.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      std::abort();
    root_ = pattern;
  }
  ~Temp_Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Temp_Tree(const Temp_Tree &) = delete;
  Temp_Tree &operator=(const Temp_Tree &) = delete;

  std::string path(const std::string &relative = "") const {
    return relative.empty() ? root_ : root_ + "/" + relative;
  }
  // Writes a file (creating its directories) and answers its path.
  std::string write(const std::string &relative,
                    const std::string &content) const {
    std::filesystem::path p = path(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p.string();
  }
  std::string mkdir(const std::string &relative) const {
    std::filesystem::create_directories(path(relative));
    return path(relative);
  }

private:
  std::string root_;
};

using test_support::Directory_Change;

// Sets an environment variable for one scope.
class Env_Setting {
public:
  Env_Setting(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name))
      old_ = old, had_ = true;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~Env_Setting() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

private:
  std::string name_, old_;
  bool had_ = false;
};

// Standard output and error of some code run in this process.
struct Output {
  std::string out, err;
};

inline Output capture(const std::function<void()> &code) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  code();
  std::fflush(stdout);
  std::fflush(stderr);
  Output o;
  o.err = testing::internal::GetCapturedStderr();
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

// Exit status and output of code run in a forked child; a child that
// returns from the code exits with status 0.
struct Child_Result {
  int status = -1; // exit status, or -1 when it did not exit normally
  std::string out, err;
};

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline Child_Result run_in_child(const std::function<void()> &code) {
  Temp_Tree files;
  const std::string out_path = files.path("out"), err_path = files.path("err");
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    code();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  }
  Child_Result r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status))
    r.status = WEXITSTATUS(status);
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  return r;
}

// Every test starts and ends with a fresh reader and default settings.
class Reader_Test : public testing::Test {
protected:
  void SetUp() override { restore(); }
  void TearDown() override { restore(); }
  static void restore() {
    reset_config();
    config_verbose = false;
    config_library_mode = false;
    config_variable_callout = nullptr;
    config_home_callout = nullptr;
    config_test_callout = nullptr;
    config_exit_hook = nullptr;
  }

  // The kind word and items of an entry ("INFO", "a", ...), empty when the
  // lookup answers -1.
  static std::vector<std::string> value_of(const char *name) {
    char **vec = nullptr;
    std::vector<std::string> words;
    if (lookup_config_entry(name, &vec) == -1 || vec == nullptr)
      return words;
    for (char **v = vec + 1; *v != nullptr; ++v)
      words.emplace_back(*v);
    return words;
  }

  Temp_Tree tree;
};

} // namespace config_test
