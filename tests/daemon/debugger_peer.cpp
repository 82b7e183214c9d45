/*
 * Starts the daemon as a child process wired to five pipes and lets a test talk to it in fixed
 * Block_Bytes blocks. Every pipe end is first moved to 10 or above, so the child's dup2 onto 0–2,
 * 8 and 9 can never overwrite an end still to be placed. The parent keeps the request writer, the
 * reply reader and the input writer, and gives the output and error readers to two Collected_Text
 * threads. Each thread appends text and a time per read under a mutex and wakes waiters. Wait_Exit
 * reaps the child once and joins both threads, and the destructor kills and reaps a child not yet
 * reaped.
 */
#include "debugger_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "daemon/debug_messages.h"
#include "tests/support/processor_time.h"

extern char **environ;

namespace peer_test {

namespace {

struct Pipe_Ends {
  int read_end;
  int write_end;
};

// A descriptor of the same file numbered 10 or more, so that placing the
// child's descriptors 0 to 9 never overwrites one still to be placed.
int Above_Nine(int descriptor) {
  // F_DUPFD_CLOEXEC takes the lowest free number at or above 10 and marks it close-on-exec. The
  // original is closed even when this fails. Only what dup2 places in the child survives execve,
  // because dup2 clears the flag on its copy.
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
  close(descriptor);
  if (moved < 0)
    throw std::runtime_error("no descriptor above 9");
  return moved;
}

Pipe_Ends Make_Pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe2 failed");
  return {Above_Nine(ends[0]), Above_Nine(ends[1])};
}

// Resetting to -1 makes a second call do nothing, as when the destructor follows Close_Input.
void Close(int &descriptor) {
  if (descriptor >= 0)
    close(descriptor);
  descriptor = -1;
}

// Waits until the descriptor is readable; false after the limit.
bool Readable(int descriptor, std::chrono::milliseconds limit) {
  pollfd entry{descriptor, POLLIN, 0};
  for (;;) {
    // A signal restarts the wait with the full limit, not the time left. poll also counts a
    // hang-up as ready, so a writer that has gone gives true and the caller's read then sees the
    // end.
    const int result = poll(&entry, 1, static_cast<int>(limit.count()));
    if (result >= 0)
      return result > 0;
    if (errno != EINTR)
      return false;
  }
}

std::vector<std::string> Environment_For(const Launch &launch) {
  std::vector<std::string> entries;
  // Keeps the test's entries except VXTARGET, SIMTARGET_CONFIG and names the launch sets, then
  // appends the launch's pairs, so each such name appears once. An entry with no '=' makes the
  // whole text its name.
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name != "VXTARGET" && name != "SIMTARGET_CONFIG" &&
        !launch.Environment.contains(name))
      entries.push_back(text);
  }
  for (const auto &[name, value] : launch.Environment)
    entries.push_back(name + "=" + value);
  return entries;
}

// The pointers point into the strings' buffers, so they stay valid only while texts lives
// unchanged. The trailing nullptr is the terminator that execve needs.
std::vector<char *> Pointers(std::vector<std::string> &texts) {
  std::vector<char *> pointers;
  for (std::string &text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

} // namespace

// ------------------------------------------------------------ collected --

void Collected_Text::Start(int descriptor) {
  // The thread captures this, so Join must run before the object goes. A read error other than
  // EINTR is treated like the end.
  reader_ = std::thread([this, descriptor] {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(descriptor, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      std::lock_guard<std::mutex> lock(mutex_);
      if (got <= 0) {
        ended_ = true;
        grown_.notify_all();
        break;
      }
      text_.append(buffer, static_cast<std::size_t>(got));
      // One time per read that brought bytes; Pauses measures the gaps between these.
      reads_.push_back(Clock::now());
      grown_.notify_all();
    }
    close(descriptor);
  });
}

void Collected_Text::Join() {
  if (reader_.joinable())
    reader_.join();
}

std::string Collected_Text::Text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

bool Collected_Text::Wait_For(const std::string &piece,
                              std::chrono::milliseconds limit,
                              std::size_t from) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate also stops at the end, so the second find decides: at the end or on timeout
  // without the piece, the result is false.
  return grown_.wait_for(lock, limit, [&] {
    return text_.find(piece, from) != std::string::npos || ended_;
  }) && text_.find(piece, from) != std::string::npos;
}

std::size_t Collected_Text::Pauses(std::chrono::milliseconds least,
                                   Clock::time_point from,
                                   Clock::time_point to) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t pauses = 0;
  // For example, with from 0, to 100 ms, least 30 ms and reads at 10, 50 and 60 ms, the gaps are
  // 10, 40 and 10, plus a tail of 40, which gives 2 pauses.
  Clock::time_point previous = from;
  for (const Clock::time_point read : reads_) {
    if (read <= from)
      continue;
    if (read > to)
      break;
    if (read - previous >= least)
      ++pauses;
    previous = read;
  }
  if (to - previous >= least)
    ++pauses;
  return pauses;
}

// ---------------------------------------------------------------- peer --

Debugger_Peer::Debugger_Peer(const Launch &launch) {
  // A daemon that ends before it reads a request must not end the test: the
  // write fails instead.
  signal(SIGPIPE, SIG_IGN);
  const Pipe_Ends requests = Make_Pipe();
  const Pipe_Ends replies = Make_Pipe();
  const Pipe_Ends input = Make_Pipe();
  const Pipe_Ends output = Make_Pipe();
  const Pipe_Ends errors = Make_Pipe();
  // The writer is closed before the fork, so the child never holds it and reads the end at once.
  if (launch.Ended_Input)
    close(input.write_end);

  // Everything the child needs is built before the fork, so the child only makes async-signal-safe
  // calls. argv[0] is also the exact path given to execve, with no PATH search.
  std::vector<std::string> arguments{launch.Program};
  arguments.insert(arguments.end(), launch.Arguments.begin(),
                   launch.Arguments.end());
  std::vector<char *> argv = Pointers(arguments);
  std::vector<std::string> environment = Environment_For(launch);
  std::vector<char *> envp = Pointers(environment);
  const char *directory =
      launch.Directory.empty() ? nullptr : launch.Directory.c_str();
  const std::optional<rlimit> file_size =
      launch.File_Size_Limit
          ? std::optional<rlimit>(
                rlimit{*launch.File_Size_Limit, *launch.File_Size_Limit})
          : std::nullopt;

  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    dup2(input.read_end, 0);
    dup2(output.write_end, 1);
    dup2(errors.write_end, 2);
    for (const int standard : launch.Closed_Standard)
      close(standard);
    // Descriptor 8 gets the pipe or is closed, so no descriptor the test holds at that number
    // reaches the daemon. The same goes for 9.
    if (launch.Open_Requests)
      dup2(requests.read_end, 8);
    else
      close(8);
    if (launch.Open_Replies)
      dup2(replies.write_end, 9);
    else
      close(9);
    // Sets the flag on the daemon's end only; the parent holds the other end of each pipe, which
    // is a separate open file.
    for (const int channel : launch.Nonblocking_Channel)
      fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
    if (directory != nullptr && chdir(directory) != 0)
      _exit(126);
    if (directory != nullptr && launch.Remove_Directory &&
        rmdir(directory) != 0)
      _exit(126);
    // Ignored dispositions survive execve, and the parent ignores SIGPIPE, so both signals are set
    // back to their defaults.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (file_size) {
      if (setrlimit(RLIMIT_FSIZE, &*file_size) != 0)
        _exit(126);
      // With SIGXFSZ ignored, going over the limit makes the write fail with EFBIG instead of
      // ending the daemon.
      signal(SIGXFSZ, SIG_IGN);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent drops the child's ends, so each reader sees the end once the other side closes: the
  // collectors when the daemon exits, and the daemon's requests on Close_Requests.
  close(requests.read_end);
  close(replies.write_end);
  close(input.read_end);
  close(output.write_end);
  close(errors.write_end);
  requests_ = requests.write_end;
  replies_ = replies.read_end;
  input_ = launch.Ended_Input ? -1 : input.write_end;
  // When descriptor 0 is closed, the writer is dropped too, so a later Type writes to -1 and
  // throws.
  if (std::ranges::find(launch.Closed_Standard, 0) !=
      launch.Closed_Standard.end())
    Close(input_);
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  output_.Start(output.read_end);
  errors_.Start(errors.read_end);
}

Debugger_Peer::~Debugger_Peer() {
  // Kills only a child not yet reaped, because after reaping the pid could belong to another
  // process.
  if (!status_) {
    kill(pid_, SIGKILL);
    Wait_Exit();
  }
  Close(requests_);
  Close(replies_);
  Close(input_);
  // Joined after the child has ended, so their reads reach the end.
  output_.Join();
  errors_.Join();
}

void Debugger_Peer::Send(const Debug_Message &message) {
  Send_In_Pieces(message, Block_Bytes, 0ms);
}

void Debugger_Peer::Send_In_Pieces(const Debug_Message &message,
                                   std::size_t piece,
                                   std::chrono::milliseconds pause) {
  // With a 512-byte block and piece 100, the pieces end at 100, 200, 300, 400, 500 and 512: six
  // writes with five pauses.
  for (std::size_t start = 0; start < Block_Bytes; start += piece) {
    if (start > 0)
      std::this_thread::sleep_for(pause);
    const std::size_t end = std::min(start + piece, Block_Bytes);
    std::size_t done = start;
    while (done < end) {
      // Short writes loop within the piece. A return of 0, or an error such as EPIPE (which
      // SIGPIPE being ignored turns into an error), throws.
      const ssize_t put = write(requests_, message.Data() + done, end - done);
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0)
        throw std::runtime_error("the daemon does not take requests");
      done += static_cast<std::size_t>(put);
    }
  }
}

std::optional<Debug_Message>
Debugger_Peer::Receive(std::chrono::milliseconds limit) {
  return Read_Reply(std::chrono::steady_clock::now() + limit);
}

std::optional<Debug_Message> Debugger_Peer::Receive_Waiting() {
  return Read_Reply(std::nullopt);
}

std::optional<Debug_Message> Debugger_Peer::Read_Reply(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  Debug_Message block;
  std::size_t done = 0;
  while (done < Block_Bytes) {
    // With a deadline, each read first polls for the time left. A block that stops partway gives
    // none at the deadline, and the bytes already read are dropped.
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      // The time left is truncated to whole milliseconds, so less than 1 ms left counts as passed.
      if (left.count() <= 0 || !Readable(replies_, left))
        return std::nullopt;
    }
    const ssize_t got = read(replies_, block.Data() + done, Block_Bytes - done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return block;
}

Debug_Message Debugger_Peer::Receive_Greeting() {
  // Uses the default 10 s limit.
  const std::optional<Debug_Message> greeting = Receive();
  if (!greeting || greeting->Tag() != Debug_Messages::DMSG_HI_MOM)
    throw std::runtime_error("no DMSG_HI_MOM; output:\n" + Output());
  return *greeting;
}

Debug_Message Debugger_Peer::Ask(const Debug_Message &request,
                                 int32_t reply_tag) {
  Send(request);
  const std::optional<Debug_Message> reply = Receive();
  if (!reply)
    throw std::runtime_error("no reply; output:\n" + Output());
  if (reply->Tag() != reply_tag)
    throw std::runtime_error("reply of kind " + std::to_string(reply->Tag()) +
                             " instead of " + std::to_string(reply_tag) +
                             "; output:\n" + Output());
  return *reply;
}

bool Debugger_Peer::Replies_End(std::chrono::milliseconds limit) {
  if (replies_ < 0 || !Readable(replies_, limit))
    return false;
  char byte;
  // Only a read returning 0 is the end. A byte that arrives means a further block: the result is
  // false and that byte is consumed.
  return read(replies_, &byte, 1) == 0;
}

void Debugger_Peer::Close_Requests() { Close(requests_); }

void Debugger_Peer::Close_Replies() { Close(replies_); }

void Debugger_Peer::Type(const std::string &text) {
  // One write; a short write counts as a failure, as does writing to -1 after the input is closed.
  if (write(input_, text.data(), text.size()) !=
      static_cast<ssize_t>(text.size()))
    throw std::runtime_error("the daemon takes no input");
}

void Debugger_Peer::Close_Input() { Close(input_); }

void Debugger_Peer::Interrupt() { kill(pid_, SIGINT); }

bool Debugger_Peer::Send_And_Interrupt_In(const Debug_Message &request,
                                          const std::string &calls_file,
                                          const std::string &function,
                                          int nth) {
  // The log's size before sending marks where counting starts, so only calls logged after the
  // request count.
  const std::size_t logged = Read_File(calls_file).size();
  Send(request);
  const auto limit = std::chrono::steady_clock::now() + 10s;
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < limit) {
    const std::string log = Read_File(calls_file);
    int calls = 0;
    // Counting stops at nth occurrences, and the log is read again every 5 ms.
    for (std::size_t at = log.find(function, logged);
         at != std::string::npos && calls < nth;
         at = log.find(function, at + 1))
      ++calls;
    seen = calls >= nth;
    if (!seen)
      std::this_thread::sleep_for(5ms);
  }
  // The interrupt goes out whether or not the call was seen.
  Interrupt();
  return seen;
}

void Debugger_Peer::Interrupt_Until_Ended(std::chrono::microseconds pause,
                                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Looked at without reaping: the process id stays the daemon's.
    siginfo_t info{};
    // WNOWAIT leaves the child waitable, so Wait_Exit can still reap it and its pid is not reused.
    // si_pid stays 0 while the child runs, because info starts zeroed. A failing waitid also ends
    // the loop.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info,
               WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == pid_)
      return;
    kill(pid_, SIGINT);
    std::this_thread::sleep_for(pause);
  }
}

std::chrono::microseconds Debugger_Peer::Processor_Time() const {
  return test_support::Processor_Time(pid_);
}

std::optional<int> Debugger_Peer::Wait_Exit(std::chrono::milliseconds limit) {
  if (status_)
    return status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // For example, exit(3) gives 3, and a SIGKILL (signal 9) gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      // Everything the daemon wrote is in by the time it has ended.
      output_.Join();
      errors_.Join();
      return status_;
    }
    // The deadline is checked after a waitpid, so even a zero limit looks once.
    if (std::chrono::steady_clock::now() > deadline)
      return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

// ------------------------------------------------------------- helpers --

Debug_Message Request(int32_t tag) {
  Debug_Message request;
  request.Set(Word_Field{0}, tag);
  return request;
}

Debug_Message With_Words(int32_t tag,
                         std::vector<std::pair<std::size_t, int32_t>> words) {
  Debug_Message request = Request(tag);
  for (const auto &[offset, value] : words)
    request.Set(Word_Field{offset}, value);
  return request;
}

int32_t Word(const Debug_Message &message, std::size_t offset) {
  return message.Get(Word_Field{offset});
}

Debug_Message Request(int32_t tag, std::size_t offset,
                      const std::string &text) {
  Debug_Message request = Request(tag);
  std::ranges::copy(text,
                    request.Area(Area_Field{offset, text.size()}).begin());
  return request;
}

bool Load_And_Start(Debugger_Peer &peer, const std::string &image) {
  // The image path is placed at offset 4, and the load gets a longer 30 s limit. A nonzero byte at
  // offset 20 of the reply counts as refused.
  peer.Send(Request(25, 4, image));
  const auto loaded = peer.Receive(30s);
  if (!loaded || loaded->Get(Byte_Field{20}) != 0)
    return false;
  peer.Send(Request(76, 4, "__start"));
  // Only the start reply's arrival is checked, not its kind or content.
  if (!peer.Receive())
    return false;
  peer.Close_Input();
  return true;
}

std::string Example(const std::string &file) {
  return std::string(ORVO_EXAMPLES_DIR) + "/" + file;
}

std::string Test_Program(const std::string &file) {
  return std::string(TEST_PROGRAMS_DIR) + "/" + file;
}

std::string Read_File(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, so the result is empty.
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string Description_File(const std::string &directory,
                             const std::vector<std::string> &lines) {
  const std::string path = directory + "/target.desc";
  // The file is replaced if it already exists.
  std::ofstream file(path);
  for (const std::string &line : lines)
    file << line << '\n';
  return path;
}

} // namespace peer_test
