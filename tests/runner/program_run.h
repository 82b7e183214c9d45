// Runs a built program as its own process: arguments, environment, working
// directory and standard input chosen by the test; standard output and
// error collected apart; optionally a signal once the output shows a text.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace runner_test {

struct Program_Run {
  std::string program;
  // Argument 0 as the program sees it; the program's path when empty.
  std::string argument_0;
  std::vector<std::string> arguments;
  // Variables set (a value) or removed (no value) for the program.
  std::map<std::string, std::optional<std::string>> environment;
  std::string directory;
  // The working directory is removed (it must be empty) once the program is
  // in it, before the program starts: a folder that another terminal
  // removed.
  bool directory_removed = false;
  // When not empty, standard output goes to this file (opened for writing
  // in `directory`) instead of being collected.
  std::string output_file;
  // Descriptors closed in the program before it starts (0, 1 or 2); what a
  // closed standard output or error would have carried is not collected.
  std::vector<int> closed_descriptors;
  // Standard output as a parent may hand it over: a pipe in non-blocking
  // mode; a reader that takes at most 4 KiB at a time with this pause after
  // each read and waits first_read_delay before its first; a reader that
  // closes its end once the output has held reader_leaves_after (when not
  // empty), or at once when reader_gone.
  bool output_nonblocking = false;
  std::chrono::milliseconds output_read_pause{0};
  std::chrono::milliseconds first_read_delay{0};
  std::string reader_leaves_after;
  bool reader_gone = false;
  // SIGPIPE ignored in the program (it starts with the default handling
  // otherwise).
  bool sigpipe_ignored = false;
  // Written to standard input, which is then closed; with no value the
  // input stays open and empty until the program ends.
  std::optional<std::string> input = std::string();
  // How long standard input stays open and empty before the input is
  // written.
  std::chrono::milliseconds input_delay{0};
  // When given, descriptor 3 of the program is a pipe that holds this text
  // and whose writer has closed it.
  std::optional<std::string> descriptor_3_input;
  // SIGINT this long after the program held SIGINT back (its main thread
  // blocks it, as /proc shows), whatever the output, unless a signal went
  // before.
  std::optional<std::chrono::microseconds> interrupt_after_hold_back;
  // SIGINT once this file holds this text, whatever the output, unless a
  // signal went before: the simulated target's call log shows a call as it
  // is made, before a delay the target description puts on it.
  struct File_Text {
    std::string path;
    std::string text;
  };
  std::optional<File_Text> interrupt_once_file_holds;
  // SIGINT once standard output has held this text (when not empty) for
  // interrupt_delay.
  std::string interrupt_after;
  std::chrono::milliseconds interrupt_delay{300};
  // Further SIGINTs after that one, in order: each once the output that
  // came after the signal before it has held the text for the delay.
  struct Interrupt {
    std::string after;
    std::chrono::milliseconds delay;
  };
  std::vector<Interrupt> further_interrupts;
  std::string report_after_signal;
  // Once standard output has held this text (when not empty), SIGINT again
  // and again, 50 us apart, until the program has ended.
  std::string interrupt_storm_after;
  // The program is killed after this long.
  std::chrono::seconds limit{120};
};

struct Program_Result {
  std::string output;
  std::string errors;
  // The exit status, or -1 when the program did not end by exiting.
  int status = -1;
  // The signal that ended the program; 0 when it exited.
  int end_signal = 0;
  // From the start to the end of the program.
  std::chrono::steady_clock::duration elapsed{};
  // From the first signal to the first output after it that holds
  // `report_after_signal` (when given).
  std::chrono::steady_clock::duration signal_to_report{};
  // From the first signal to the end of the program.
  std::chrono::steady_clock::duration signal_to_end{};
  // From the first byte of standard output to its end.
  std::chrono::steady_clock::duration output_span{};
  // The processor time (user and system) the program used.
  std::chrono::microseconds cpu_time{};
  // Before the reader's first read (first_read_delay): how long standard
  // output had held the same unread bytes, and the processor time the
  // program used in that time.
  std::chrono::steady_clock::duration output_stalled{};
  std::chrono::microseconds cpu_time_stalled{};
};

Program_Result Run_Program(const Program_Run &run);

} // namespace runner_test
