// Pipes for the console relay's tests: standard input fed by the test, and
// a pipe standing for the program's console connection.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "commands/target_console.h"
#include "common/shared_state.h"

namespace command_test {

inline void write_all(int descriptor, const std::string &bytes) {
  ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

// What is waiting on the descriptor, read without blocking.
inline std::string waiting_on(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
  std::string bytes;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  ::fcntl(descriptor, F_SETFL, flags);
  return bytes;
}

// A pipe whose writing end the test feeds and may close.
class Pipe {
public:
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    reader_ = ends[0];
    writer_ = ends[1];
  }
  ~Pipe() {
    ::close(reader_);
    end();
  }
  Pipe(const Pipe &) = delete;
  Pipe &operator=(const Pipe &) = delete;
  void put(const std::string &bytes) { write_all(writer_, bytes); }
  void end() {
    if (writer_ >= 0)
      ::close(writer_);
    writer_ = -1;
  }
  int reader() const { return reader_; }

private:
  int reader_ = -1;
  int writer_ = -1;
};

// Standard input reads from another file while the object lives: from a
// pipe, or from the descriptor given.
class Piped_Standard_Input : public Pipe {
public:
  Piped_Standard_Input() : Piped_Standard_Input(-1) {}
  explicit Piped_Standard_Input(int descriptor) : saved_(::dup(0)) {
    ::dup2(descriptor >= 0 ? descriptor : reader(), 0);
    Target_Console::Standard_Input_Replaced();
  }
  ~Piped_Standard_Input() {
    ::dup2(saved_, 0);
    ::close(saved_);
    Target_Console::Standard_Input_Replaced();
  }

private:
  int saved_;
};

// A pipe as the program's console connection: Target_Socket is its reading
// end while the object lives.
class Console_Connection : public Pipe {
public:
  Console_Connection() { Target_Socket = reader(); }
  ~Console_Connection() { Target_Socket = 0; }
};

} // namespace command_test
