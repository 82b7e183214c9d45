// A debugger of our own for zentha: starts the built program with pipes on
// descriptors 8 (requests) and 9 (replies), talks 512-byte blocks with it,
// and collects what it writes on its standard output and error output.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "daemon/debug_message.h"

namespace peer_test {

using namespace std::chrono_literals;

// How the daemon is started.
struct Launch {
  std::vector<std::string> Arguments{};
  // Set in the daemon's environment (after VXTARGET and SIMTARGET_CONFIG are
  // removed from it); an empty value is set as empty.
  std::map<std::string, std::string> Environment{};
  // The daemon's working directory; the test's own when empty.
  std::string Directory{};
  // The working directory (which must be empty) is removed once the daemon
  // is in it, before the daemon starts: a folder that another terminal
  // removed.
  bool Remove_Directory = false;
  bool Open_Requests = true;
  bool Open_Replies = true;
  // Channel descriptors (8, 9 or both) the daemon starts with in
  // non-blocking mode, as a debugger whose pipes are non-blocking hands them
  // over.
  std::vector<int> Nonblocking_Channel{};
  // Standard descriptors (0, 1 or 2) the daemon starts with closed. The
  // collection of a closed output then has nothing, and a closed input
  // takes no characters.
  std::vector<int> Closed_Standard{};
  // The daemon's standard input is a pipe whose writer has gone before the
  // daemon starts: it is at its end at once (a script or a job that starts
  // the daemon with nothing to type).
  bool Ended_Input = false;
  // When given, the most bytes a file the daemon writes may hold
  // (RLIMIT_FSIZE), with SIGXFSZ ignored: a write past it fails with EFBIG,
  // as on a site whose file size limit or full disk the daemon's log
  // outgrows. Pipes are not files: the channels and the standard
  // descriptors are not limited.
  std::optional<rlim_t> File_Size_Limit{};
  // The program started: the built zentha, or the tests' build of it.
  std::string Program = ZENTHA_PATH;
};

// The text a reader thread collects from one descriptor, and when each of
// its reads brought some.
class Collected_Text {
public:
  using Clock = std::chrono::steady_clock;

  void Start(int descriptor);
  void Join();
  std::string Text() const;
  // Waits until the text holds the piece after its first `from` characters;
  // false when it did not come in time or the descriptor reached its end
  // first.
  bool Wait_For(const std::string &piece, std::chrono::milliseconds limit,
                std::size_t from = 0);
  // How many times the text stopped growing for at least the given time
  // between the two moments: the gaps between successive reads, counting
  // from the first moment and up to the second.
  std::size_t Pauses(std::chrono::milliseconds least, Clock::time_point from,
                     Clock::time_point to) const;

private:
  mutable std::mutex mutex_;
  std::condition_variable grown_;
  std::string text_;
  std::vector<Clock::time_point> reads_;
  bool ended_ = false;
  std::thread reader_;
};

class Debugger_Peer {
public:
  explicit Debugger_Peer(const Launch &launch);
  ~Debugger_Peer();
  Debugger_Peer(const Debugger_Peer &) = delete;
  Debugger_Peer &operator=(const Debugger_Peer &) = delete;

  // Sends the message as one block: its first 512 bytes.
  void Send(const Debug_Message &message);
  // The same block in pieces of the given size, with the pause after each
  // piece but the last.
  void Send_In_Pieces(const Debug_Message &message, std::size_t piece,
                      std::chrono::milliseconds pause);
  // The next block from descriptor 9; none at its end or after the limit.
  std::optional<Debug_Message> Receive(std::chrono::milliseconds limit = 10s);
  // The next block, waiting as long as it takes: one plain read when the
  // block comes whole. None at the end of the replies.
  std::optional<Debug_Message> Receive_Waiting();
  // The handshake reply, checked to be DMSG_HI_MOM.
  Debug_Message Receive_Greeting();
  // Sends the request and gives its reply, within the usual limit; throws
  // std::runtime_error, with the daemon's output, when none comes or one of
  // another kind than reply_tag comes.
  Debug_Message Ask(const Debug_Message &request, int32_t reply_tag);
  // Whether descriptor 9 reaches its end with no further block.
  bool Replies_End(std::chrono::milliseconds limit = 10s);

  // Closes the debugger's end of descriptor 8: the end of the daemon's input.
  void Close_Requests();
  // Closes the debugger's end of descriptor 9: the debugger went away.
  void Close_Replies();
  // Characters for the daemon's standard input.
  void Type(const std::string &text);
  // The end of the daemon's standard input.
  void Close_Input();
  void Interrupt();
  // Sends the request, and a Ctrl-C once the simulated target's call log
  // (the file calls_file) shows the nth call of the function named made
  // since: a call is logged as it is made, before any hold the target
  // description puts on it. The Ctrl-C goes after 10 s at the latest; false
  // when the call had not shown by then.
  bool Send_And_Interrupt_In(const Debug_Message &request,
                             const std::string &calls_file,
                             const std::string &function, int nth = 1);
  // Sends SIGINT again and again, a pause between two, until the daemon has
  // ended or the limit has passed; the daemon is not reaped.
  void Interrupt_Until_Ended(std::chrono::microseconds pause,
                             std::chrono::milliseconds limit = 20s);

  // The exit status, or 128 + the signal that ended the daemon; none when it
  // did not end in time.
  std::optional<int> Wait_Exit(std::chrono::milliseconds limit = 20s);

  // The processor time, user and system, that the daemon has used so far;
  // read while it has not been reaped.
  std::chrono::microseconds Processor_Time() const;

  std::string Output() const { return output_.Text(); }
  std::string Errors() const { return errors_.Text(); }
  bool Wait_For_Output(const std::string &piece,
                       std::chrono::milliseconds limit = 10s,
                       std::size_t from = 0) {
    return output_.Wait_For(piece, limit, from);
  }
  // The pauses of at least the given time in the standard output between
  // the two moments (Collected_Text::Pauses).
  std::size_t Output_Pauses(std::chrono::milliseconds least,
                            Collected_Text::Clock::time_point from,
                            Collected_Text::Clock::time_point to) const {
    return output_.Pauses(least, from, to);
  }
  bool Wait_For_Errors(const std::string &piece,
                       std::chrono::milliseconds limit = 10s) {
    return errors_.Wait_For(piece, limit);
  }

private:
  // One reply block, read by plain reads; with a deadline each read waits
  // only until then.
  std::optional<Debug_Message>
  Read_Reply(std::optional<std::chrono::steady_clock::time_point> deadline);

  pid_t pid_ = -1;
  int requests_ = -1;
  int replies_ = -1;
  int input_ = -1;
  std::optional<int> status_;
  Collected_Text output_;
  Collected_Text errors_;
};

// Loads the ZEF image (DMSG_LOAD_MEM) and starts it at __start
// (DMSG_PROCESS_START), then ends the daemon's standard input; false when the
// load or the start was not answered or the load was refused.
bool Load_And_Start(Debugger_Peer &peer, const std::string &image);

// A request of the kind with a zero body.
Debug_Message Request(int32_t tag);
// The same with text placed at the offset.
Debug_Message Request(int32_t tag, std::size_t offset, const std::string &text);
// A request of the kind with these 32-bit words set, each at its offset.
Debug_Message With_Words(int32_t tag,
                         std::vector<std::pair<std::size_t, int32_t>> words);
// The 32-bit word of a message at the offset.
int32_t Word(const Debug_Message &message, std::size_t offset);

// The example program's file (".zef" or ".omf").
std::string Example(const std::string &file);
// A target program of the tests' own (tests/daemon/programs), as built.
std::string Test_Program(const std::string &file);

// The whole content of a file; empty when it cannot be read.
std::string Read_File(const std::string &path);

// A target description file in the directory with the lines given; its path.
std::string Description_File(const std::string &directory,
                             const std::vector<std::string> &lines);

} // namespace peer_test
