// The speed of zentha's request path, for scripts/bench.sh: the round trip
// of a DMSG_READ_MEM of 496 bytes through descriptors 8 and 9, against a
// bare 512-byte ping-pong between two processes over pipes. Prints both
// mean round trips in microseconds on one line.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "debugger_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Round_Trips = 20000;

bool Move_Block(int from, int to, uint8_t *block) {
  std::size_t done = 0;
  while (done < Block_Bytes) {
    const ssize_t got = read(from, block + done, Block_Bytes - done);
    if (got <= 0)
      return false;
    done += static_cast<std::size_t>(got);
  }
  return write(to, block, Block_Bytes) == static_cast<ssize_t>(Block_Bytes);
}

// Mean microseconds of one block there and back between two processes.
double Pipe_Round_Trip() {
  int there[2];
  int back[2];
  if (pipe(there) != 0 || pipe(back) != 0)
    std::exit(2);
  const pid_t echo = fork();
  if (echo == 0) {
    close(there[1]);
    close(back[0]);
    uint8_t block[Block_Bytes];
    while (Move_Block(there[0], back[1], block)) {
    }
    _exit(0);
  }
  close(there[0]);
  close(back[1]);
  uint8_t block[Block_Bytes] = {};
  const auto start = Clock::now();
  for (int i = 0; i < Round_Trips; ++i) {
    if (write(there[1], block, Block_Bytes) != static_cast<ssize_t>(Block_Bytes))
      std::exit(2);
    std::size_t done = 0;
    while (done < Block_Bytes) {
      const ssize_t got = read(back[0], block + done, Block_Bytes - done);
      if (got <= 0)
        std::exit(2);
      done += static_cast<std::size_t>(got);
    }
  }
  const auto spent = Clock::now() - start;
  close(there[1]);
  close(back[0]);
  waitpid(echo, nullptr, 0);
  return std::chrono::duration<double, std::micro>(spent).count() / Round_Trips;
}

// Mean microseconds of one DMSG_READ_MEM of 496 bytes answered by zentha.
double Read_Mem_Round_Trip() {
  peer_test::Debugger_Peer daemon({.Environment = {{"VXTARGET", "sim"}}});
  daemon.Receive_Greeting();
  Debug_Message request = peer_test::Request(17);
  request.Set(Word_Field{4}, 0x1000);
  request.Set(Word_Field{8}, 496);
  const auto start = Clock::now();
  for (int i = 0; i < Round_Trips; ++i) {
    daemon.Send(request);
    const auto reply = daemon.Receive_Waiting();
    if (!reply || reply->Get(Byte_Field{12}) != 0)
      std::exit(2);
  }
  const auto spent = Clock::now() - start;
  daemon.Close_Requests();
  daemon.Wait_Exit();
  return std::chrono::duration<double, std::micro>(spent).count() / Round_Trips;
}

} // namespace

int main() {
  const double pipe_us = Pipe_Round_Trip();
  const double zentha_us = Read_Mem_Round_Trip();
  std::printf("%.2f %.2f\n", zentha_us, pipe_us);
  return 0;
}
