// Speed figures of zentha, for scripts/bench.sh.
//
//   zentha_bench
//       the round trip of a DMSG_READ_MEM of 496 bytes through descriptors 8
//       and 9, against a bare 512-byte ping-pong between two processes over
//       pipes. The two are measured in alternating batches on one processor,
//       so that both see the same load; prints the median batch mean of
//       each, in microseconds, on one line.
//   zentha_bench relay [ZENTHA]
//       seconds from DMSG_DO_GO to the stop report of the program's end,
//       while zentha (the tests' build unless named) relays the 10 MiB of
//       console output of flood.zef; the median of 7 sessions.
//   zentha_bench pauses [ZENTHA]
//       the number of pauses of 50 ms or more in the console output that
//       zentha (the tests' build unless named) relays over 2 s while
//       chatter.zef writes without a pause: the gaps between successive
//       reads of the daemon's standard output.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "debugger_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Batches = 15;
constexpr int Round_Trips = 2000;

[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "zentha_bench: %s\n", what);
  std::exit(2);
}

bool Read_Block(int from, uint8_t *block) {
  std::size_t done = 0;
  while (done < Block_Bytes) {
    const ssize_t got = read(from, block + done, Block_Bytes - done);
    if (got <= 0)
      return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// A second process that sends back every block it gets.
class Echo_Process {
public:
  Echo_Process() {
    int there[2];
    int back[2];
    if (pipe(there) != 0 || pipe(back) != 0)
      Fail("no pipes");
    pid_ = fork();
    if (pid_ == 0) {
      close(there[1]);
      close(back[0]);
      uint8_t block[Block_Bytes];
      while (Read_Block(there[0], block) &&
             write(back[1], block, Block_Bytes) ==
                 static_cast<ssize_t>(Block_Bytes)) {
      }
      _exit(0);
    }
    close(there[0]);
    close(back[1]);
    to_ = there[1];
    from_ = back[0];
  }
  ~Echo_Process() {
    close(to_);
    close(from_);
    waitpid(pid_, nullptr, 0);
  }
  void Round_Trip(uint8_t *block) {
    if (write(to_, block, Block_Bytes) != static_cast<ssize_t>(Block_Bytes) ||
        !Read_Block(from_, block))
      Fail("the echo process went away");
  }

private:
  pid_t pid_;
  int to_;
  int from_;
};

template <typename Action> double Mean_Microseconds(Action &&round_trip) {
  const auto start = Clock::now();
  for (int i = 0; i < Round_Trips; ++i)
    round_trip();
  return std::chrono::duration<double, std::micro>(Clock::now() - start)
             .count() /
         Round_Trips;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

constexpr int Relay_Sessions = 7;

// One session: flood.zef loaded, started and let go; the seconds until its
// end is reported.
double Relay_Seconds(const std::string &zentha) {
  peer_test::Debugger_Peer daemon(
      {.Environment = {{"VXTARGET", "sim"}}, .Program = zentha});
  daemon.Receive_Greeting();
  if (!peer_test::Load_And_Start(daemon, peer_test::Example("flood.zef")))
    Fail("flood.zef not loaded and started");
  const auto go = Clock::now();
  daemon.Send(peer_test::Request(8));
  const auto ended = daemon.Receive(std::chrono::seconds(60));
  const auto end = Clock::now();
  if (!ended || ended->Tag() != 4)
    Fail("no stop report at the program's end");
  daemon.Send(peer_test::Request(5));
  daemon.Wait_Exit();
  return std::chrono::duration<double>(end - go).count();
}

int Relay_Figure(const std::string &zentha) {
  std::vector<double> seconds;
  for (int session = 0; session < Relay_Sessions; ++session)
    seconds.push_back(Relay_Seconds(zentha));
  std::printf("%.6f\n", Median(seconds));
  return 0;
}

constexpr std::chrono::milliseconds Relay_Pause{50};
constexpr std::chrono::seconds Pause_Watch{2};

int Relay_Pauses_Figure(const std::string &zentha) {
  peer_test::Debugger_Peer daemon(
      {.Environment = {{"VXTARGET", "sim"}}, .Program = zentha});
  daemon.Receive_Greeting();
  if (!peer_test::Load_And_Start(daemon,
                                 peer_test::Test_Program("chatter.zef")))
    Fail("chatter.zef not loaded and started");
  daemon.Send(peer_test::Request(8));
  if (!daemon.Wait_For_Output("chatter\n", std::chrono::seconds(30)))
    Fail("no output from chatter.zef");
  const auto from = Clock::now();
  std::this_thread::sleep_for(Pause_Watch);
  const auto to = Clock::now();
  // The debugger goes away: the daemon releases the target and ends.
  daemon.Close_Requests();
  daemon.Close_Replies();
  daemon.Wait_Exit();
  std::printf("%zu\n", daemon.Output_Pauses(Relay_Pause, from, to));
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && std::string(argv[1]) == "relay")
    return Relay_Figure(argc >= 3 ? argv[2] : ZENTHA_FOR_TESTS_PATH);
  if (argc >= 2 && std::string(argv[1]) == "pauses")
    return Relay_Pauses_Figure(argc >= 3 ? argv[2] : ZENTHA_FOR_TESTS_PATH);

  // Every process of the measurement on one processor: the figures then
  // count the work and the switches, not where the scheduler put whom.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);

  Echo_Process echo;
  uint8_t block[Block_Bytes] = {};

  peer_test::Debugger_Peer daemon({.Environment = {{"VXTARGET", "sim"}}});
  daemon.Receive_Greeting();
  Debug_Message request = peer_test::Request(17);
  request.Set(Word_Field{4}, 0x1000);
  request.Set(Word_Field{8}, 496);

  std::vector<double> pipe_us;
  std::vector<double> zentha_us;
  for (int batch = 0; batch < Batches; ++batch) {
    pipe_us.push_back(Mean_Microseconds([&] { echo.Round_Trip(block); }));
    zentha_us.push_back(Mean_Microseconds([&] {
      daemon.Send(request);
      const auto reply = daemon.Receive_Waiting();
      if (!reply || reply->Get(Byte_Field{12}) != 0)
        Fail("no good reply from zentha");
    }));
  }
  daemon.Close_Requests();
  daemon.Wait_Exit();
  std::printf("%.2f %.2f\n", Median(zentha_us), Median(pipe_us));
  return 0;
}
