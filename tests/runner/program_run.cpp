/*
 * Starts a program in a forked child with pipes for its standard input, output and error and an
 * optional pre-filled descriptor 3, then drives it from one polling loop until both output pipes
 * reach end of file or the time limit passes. The loop writes the input after its delay, collects
 * the outputs apart and sends SIGINT on output text, a held-back SIGINT, a file's content or a
 * storm. The child is then reaped with wait4, and its status, processor time and the timings kept
 * on the way fill the result.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "../support/processor_time.h"

namespace runner_test {

namespace {

using Clock = std::chrono::steady_clock;

// Both ends are close-on-exec, so only the copies the child places with dup2 reach the program;
// close_end sets an end to -1, so closing it again, or in the destructor, does nothing.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (::pipe2(ends, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
  }
  ~Pipe() {
    close_end(0);
    close_end(1);
  }
  void close_end(int i) {
    if (ends[i] >= 0)
      ::close(ends[i]);
    ends[i] = -1;
  }
};

// Runs only in the forked child and never returns: a failed setup step exits 126, a failed exec
// 127.
[[noreturn]] void start_child(const Program_Run &run, Pipe &in, Pipe &out,
                              Pipe &err, Pipe &descriptor_3) {
  ::dup2(in.ends[0], 0);
  ::dup2(out.ends[1], 1);
  ::dup2(err.ends[1], 2);
  if (run.descriptor_3_input) {
    // dup2 onto itself would leave the descriptor closed at exec.
    if (descriptor_3.ends[0] == 3)
      ::fcntl(3, F_SETFD, 0);
    else if (::dup2(descriptor_3.ends[0], 3) != 3)
      ::_exit(126);
  }
  if (run.output_nonblocking)
    ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
  ::signal(SIGPIPE, run.sigpipe_ignored ? SIG_IGN : SIG_DFL);
  // The directory is entered before it is removed, so the program starts in a directory that no
  // longer exists.
  if (!run.directory.empty() && ::chdir(run.directory.c_str()) != 0)
    ::_exit(126);
  if (run.directory_removed && ::rmdir(run.directory.c_str()) != 0)
    ::_exit(126);
  // Opened after the chdir, so a relative path lands in the working directory; its dup2 replaces
  // the output pipe on descriptor 1.
  if (!run.output_file.empty()) {
    const int file = ::open(run.output_file.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0 || ::dup2(file, 1) != 1)
      ::_exit(126);
  }
  // Closed after the dup2 calls, so closing 0, 1 or 2 closes the pipe copies just placed there.
  for (const int descriptor : run.closed_descriptors)
    ::close(descriptor);
  for (const auto &[name, value] : run.environment) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  const std::string &argument_0 =
      run.argument_0.empty() ? run.program : run.argument_0;
  std::vector<char *> argv{const_cast<char *>(argument_0.c_str())};
  for (const auto &a : run.arguments)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(run.program.c_str(), argv.data());
  ::_exit(127);
}

// Stops at the first failed or zero-byte write; with SIGPIPE ignored, a vanished reader shows as a
// failed write here instead of ending this process.
void write_all(int descriptor, const std::string &text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n =
        ::write(descriptor, text.data() + written, text.size() - written);
    if (n <= 0)
      return;
    written += static_cast<std::size_t>(n);
  }
}

// Whether the process's main thread blocks SIGINT.
bool holds_back_sigint(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // SigBlk is the blocked mask in hex with signal n at bit n-1; SIGINT is 2, so bit 1 decides.
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigBlk:"))
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  return false;
}

// A missing file reads as empty text, which holds only an empty wanted text.
bool file_holds(const Program_Run::File_Text &wanted) {
  std::ifstream file(wanted.path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(file), {});
  return text.find(wanted.text) != std::string::npos;
}

} // namespace

Program_Result Run_Program(const Program_Run &run) {
  // A program that ends before reading its input must not end this one.
  ::signal(SIGPIPE, SIG_IGN);
  Pipe in, out, err, descriptor_3;
  // Writing the text and closing the write end before the fork lets the program read the text and
  // then end of file.
  if (run.descriptor_3_input) {
    write_all(descriptor_3.ends[1], *run.descriptor_3_input);
    descriptor_3.close_end(1);
  }
  const pid_t pid = ::fork();
  if (pid < 0)
    throw std::runtime_error("fork");
  if (pid == 0)
    start_child(run, in, out, err, descriptor_3);
  // Dropping the child's ends here lets the program's exit bring end of file on output and error.
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  descriptor_3.close_end(0);
  if (run.reader_gone)
    out.close_end(0);

  Program_Result result;
  const auto started = Clock::now();
  const auto deadline = started + run.limit;
  // Without input, the write end stays open until the Pipe is destroyed on return, so the program
  // sees an open, empty input.
  bool input_given = !run.input;
  std::vector<Program_Run::Interrupt> interrupts;
  if (!run.interrupt_after.empty()) {
    interrupts.push_back({run.interrupt_after, run.interrupt_delay});
    interrupts.insert(interrupts.end(), run.further_interrupts.begin(),
                      run.further_interrupts.end());
  }
  // The next signal to send, where the output after the last one sent
  // starts, and since when the output has held the next one's text.
  std::size_t next_interrupt = 0, searched_for_interrupt = 0;
  bool seen = false;
  Clock::time_point seen_at;
  std::optional<Clock::time_point> signalled, first_output, held_back;
  Clock::time_point last_output = started;
  bool out_open = !run.reader_gone, err_open = true, storming = false;
  // Until the first read: the unread bytes of standard output, and when
  // they last changed, with the processor time the program had used then.
  bool reader_started = false;
  int unread = 0;
  Clock::time_point unread_since = started;
  std::chrono::microseconds cpu_time_unread_since{};
  // Standard output is read in pieces of at most this many bytes.
  const std::size_t read_size =
      run.output_read_pause > std::chrono::milliseconds(0) ? 4096 : 65536;
  while (out_open || err_open) {
    if (!input_given && Clock::now() - started >= run.input_delay) {
      write_all(in.ends[1], *run.input);
      in.close_end(1);
      input_given = true;
    }
    const bool reading_output =
        out_open && Clock::now() - started >= run.first_read_delay;
    if (reading_output && !reader_started) {
      result.output_stalled = Clock::now() - unread_since;
      result.cpu_time_stalled =
          test_support::Processor_Time(pid) - cpu_time_unread_since;
      reader_started = true;
    } else if (out_open && !reader_started) {
      // Before the first read the unread byte count is sampled each pass; each change restarts the
      // stall clock and its processor time.
      int now_unread = unread;
      ::ioctl(out.ends[0], FIONREAD, &now_unread);
      if (now_unread != unread) {
        unread = now_unread;
        unread_since = Clock::now();
        cpu_time_unread_since = test_support::Processor_Time(pid);
      }
    }
    // Poll ignores a -1 descriptor, so output waits for first_read_delay. The poll waits 0 ms
    // while storming, 100 ms when input is given, no text is seen and no hold-back is timed, else
    // 1 ms.
    pollfd fds[2] = {{reading_output ? out.ends[0] : -1, POLLIN, 0},
                     {err_open ? err.ends[0] : -1, POLLIN, 0}};
    // Until the signal after the hold-back has gone, the program's mask and
    // the time are looked at every millisecond.
    const bool timing_the_signal =
        run.interrupt_after_hold_back.has_value() && !signalled;
    ::poll(fds, 2,
           storming                                                 ? 0
           : input_given && !seen && out_open && !timing_the_signal ? 100
                                                                    : 1);
    // The moment SIGINT is first seen blocked is kept; the signal goes once the hold-back time has
    // passed since then.
    if (timing_the_signal && !held_back && holds_back_sigint(pid))
      held_back = Clock::now();
    if (timing_the_signal && held_back &&
        Clock::now() - *held_back >= *run.interrupt_after_hold_back) {
      signalled = Clock::now();
      ::kill(pid, SIGINT);
    }
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0)
        continue;
      const ssize_t n =
          ::read(fds[i].fd, buffer, i == 0 ? read_size : sizeof buffer);
      // End of file or an error marks the stream finished; its descriptor stays open until the
      // Pipe is destroyed.
      if (n <= 0) {
        (i == 0 ? out_open : err_open) = false;
        continue;
      }
      if (i == 1) {
        result.errors.append(buffer, n);
        continue;
      }
      const auto now = Clock::now();
      if (!first_output)
        first_output = now;
      last_output = now;
      // The search starts that many bytes before the new data, so a text split across reads is
      // found: with 100 bytes kept and a 10-byte text it starts at 90.
      const std::size_t searched_from =
          result.output.size() > run.report_after_signal.size()
              ? result.output.size() - run.report_after_signal.size()
              : 0;
      result.output.append(buffer, n);
      // A zero signal_to_report means not yet found, so only the first match is timed.
      if (signalled && result.signal_to_report == Clock::duration{} &&
          !run.report_after_signal.empty() &&
          result.output.find(run.report_after_signal, searched_from) !=
              std::string::npos)
        result.signal_to_report = now - *signalled;
      if (!run.reader_leaves_after.empty() &&
          result.output.find(run.reader_leaves_after) != std::string::npos) {
        out.close_end(0);
        out_open = false;
      }
      if (!storming && !run.interrupt_storm_after.empty() &&
          result.output.find(run.interrupt_storm_after) != std::string::npos)
        storming = true;
      std::this_thread::sleep_for(run.output_read_pause);
    }
    if (run.interrupt_once_file_holds && !signalled &&
        file_holds(*run.interrupt_once_file_holds)) {
      signalled = Clock::now();
      ::kill(pid, SIGINT);
    }
    if (storming) {
      ::kill(pid, SIGINT);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    // Each text is looked for only in output after the previous signal, and its signal goes once
    // the text has been there for its delay; only the first signal's time is kept.
    if (next_interrupt < interrupts.size()) {
      const Program_Run::Interrupt &interrupt = interrupts[next_interrupt];
      if (!seen &&
          result.output.find(interrupt.after, searched_for_interrupt) !=
              std::string::npos) {
        seen = true;
        seen_at = Clock::now();
      }
      if (seen && Clock::now() - seen_at >= interrupt.delay) {
        if (!signalled)
          signalled = Clock::now();
        ::kill(pid, SIGINT);
        seen = false;
        searched_for_interrupt = result.output.size();
        ++next_interrupt;
      }
    }
    // The loop is left after SIGKILL; wait4 still reaps the child, so status is -1 and end_signal
    // is SIGKILL.
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      result.errors += "\n[killed after the test's time limit]\n";
      break;
    }
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  result.elapsed = Clock::now() - started;
  if (signalled)
    result.signal_to_end = Clock::now() - *signalled;
  if (first_output)
    result.output_span = last_output - *first_output;
  // Adding the microsecond parts as a duration keeps a sum over a second right: 0 s 900000 us user
  // and 1 s 800000 us system give 2.7 s.
  result.cpu_time =
      std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
      std::chrono::microseconds(usage.ru_utime.tv_usec +
                                usage.ru_stime.tv_usec);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

} // namespace runner_test
