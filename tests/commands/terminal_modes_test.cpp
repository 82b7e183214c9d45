// Terminal modes on a pseudo-terminal. Each scenario runs in a child process
// of its own, so that it starts from the module's start-up state and may
// take the pseudo-terminal as its controlling terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "child_process.h"
#include "commands/target_console.h"

namespace {

using command_test::in_child;

// A new pseudo-terminal in line mode; gives the master, and the slave's path
// in *slave.
int open_pseudo_terminal(std::string *slave) {
  // O_NOCTTY keeps the test process from taking the terminal as its own; grantpt and unlockpt must
  // succeed before the slave can be opened.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    return -1;
  *slave = ::ptsname(master);
  return master;
}

// Puts the slave on standard input and output; as_controlling makes it the
// child's controlling terminal with the child's group in the foreground.
std::string put_on_standard_descriptors(const std::string &slave,
                                        bool as_controlling) {
  // setsid leaves the child in a new session without a controlling terminal, so the following open
  // without O_NOCTTY makes the slave its controlling terminal, with the child's new group in the
  // foreground.
  if (as_controlling && ::setsid() < 0)
    return "setsid failed";
  const int fd =
      ::open(slave.c_str(), O_RDWR | (as_controlling ? 0 : O_NOCTTY));
  // Only descriptors 0 and 1 are redirected; standard error stays where it was.
  if (fd < 0 || ::dup2(fd, 0) < 0 || ::dup2(fd, 1) < 0)
    return "cannot open the slave";
  return "";
}

// A failed tcgetattr is not reported; the zeroed record is returned then.
struct termios attributes_of_standard_input() {
  struct termios t {};
  ::tcgetattr(0, &t);
  return t;
}

// Canonical input, echo, signal characters and output processing, the state that a restore must
// bring back.
bool line_mode(const struct termios &t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) &&
         (t.c_oflag & OPOST) != 0;
}

// Changes the terminal after a save, so the test can see whether a later restore puts the saved
// state back.
void clear_echo() {
  struct termios t = attributes_of_standard_input();
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(0, TCSANOW, &t);
}

// Each test gets a fresh pseudo-terminal. The child process uses the master descriptor it inherits
// to type into the slave, and the parent closes it afterwards.
class TerminalModes : public ::testing::Test {
protected:
  void SetUp() override {
    master_ = open_pseudo_terminal(&slave_);
    ASSERT_GE(master_, 0);
  }
  void TearDown() override { ::close(master_); }
  int master_ = -1;
  std::string slave_;
};

// In the foreground, Setup_Terminal switches to raw input and output and sets the flag, and
// Restore_Terminal brings back the saved line mode each time it is called.
TEST_F(TerminalModes,
       TheProgramsTerminalModeIsRawWhileTheProcessOwnsTheTerminal) {
  EXPECT_EQ(in_child([&]() -> std::string {
              std::string failed = put_on_standard_descriptors(slave_, true);
              if (!failed.empty())
                return failed;
              Target_Console::Save_Terminal();
              Target_Console::Setup_Terminal();
              if (!Target_Console::Terminal_Modes_Set)
                return "flag not set";
              const struct termios raw = attributes_of_standard_input();
              if (raw.c_lflag & (ECHO | ECHOE | ECHOK | ECHONL | ICANON |
                                 IEXTEN | ISIG | NOFLSH | TOSTOP))
                return "local modes left on";
              if (raw.c_oflag & OPOST)
                return "output still processed";
              if ((raw.c_iflag & (IGNBRK | IGNPAR)) != (IGNBRK | IGNPAR) ||
                  raw.c_iflag & (BRKINT | ICRNL | IGNCR | INLCR | INPCK |
                                 ISTRIP | IXOFF | IXON | PARMRK))
                return "input modes";
              if ((raw.c_cflag & CSIZE) != CS8 ||
                  (raw.c_cflag & (CLOCAL | CREAD | CSTOPB)) !=
                      (CLOCAL | CREAD | CSTOPB) ||
                  raw.c_cflag & (HUPCL | PARENB | PARODD))
                return "control modes";
              // VMIN and VTIME of 0 make a read return at once, with or without data.
              if (raw.c_cc[VMIN] != 0 || raw.c_cc[VTIME] != 0)
                return "VMIN/VTIME";

              // The interrupt character arrives as a byte; no SIGINT.
              const char interrupt = 0x03;
              if (::write(master_, &interrupt, 1) != 1)
                return "write to master";
              // Waits up to two seconds for the byte to arrive, because with VMIN 0 a read done
              // too early would return nothing.
              struct pollfd wait_for_input {
                0, POLLIN, 0
              };
              ::poll(&wait_for_input, 1, 2000);
              char got = 0;
              if (::read(0, &got, 1) != 1 || got != interrupt)
                return "the interrupt character did not arrive";

              Target_Console::Restore_Terminal();
              if (!line_mode(attributes_of_standard_input()))
                return "not restored";
              clear_echo();
              // Echo was cleared after the first restore, so line mode after this second restore
              // shows that each restore applies the saved record again.
              Target_Console::Restore_Terminal();
              if (!line_mode(attributes_of_standard_input()))
                return "a later restore did not set the record again";
              return "";
            }),
            "");
}

TEST_F(TerminalModes,
       AProcessOutsideTheForegroundKeepsLineModeButMarksTheChange) {
  // Without setsid and with O_NOCTTY the slave is not the child's controlling terminal. Restore
  // does nothing before any mode change, the program's request sets only the flag and status 0
  // without going raw, and a restore after it puts back the saved attributes.
  EXPECT_EQ(in_child([&]() -> std::string {
              std::string failed = put_on_standard_descriptors(slave_, false);
              if (!failed.empty())
                return failed;
              Target_Console::Save_Terminal();
              clear_echo();
              Target_Console::Restore_Terminal();
              if (attributes_of_standard_input().c_lflag & ECHO)
                return "restored without a terminal-mode change";
              // The program's terminal-mode request.
              int32_t status = -1;
              // A request status of 0 is expected even though raw mode is not applied here.
              Target_Console::Service_Ioctl(0, status);
              if (status != 0)
                return "request status " + std::to_string(status);
              if (!Target_Console::Terminal_Modes_Set)
                return "flag not set";
              const struct termios after = attributes_of_standard_input();
              if (after.c_lflag & ECHO || !(after.c_lflag & ICANON))
                return "raw mode applied outside the foreground";
              Target_Console::Restore_Terminal();
              if (!line_mode(attributes_of_standard_input()))
                return "the recorded attributes were not put back";
              return "";
            }),
            "");
}

TEST(TerminalModesWithoutTerminal, NothingIsRecordedChangedOrRestored) {
  // With standard input on /dev/null, Save and Setup record and change nothing and leave the flag
  // clear.
  EXPECT_EQ(in_child([]() -> std::string {
              const int null = ::open("/dev/null", O_RDWR);
              if (null < 0 || ::dup2(null, 0) < 0)
                return "cannot redirect standard input";
              Target_Console::Save_Terminal();
              Target_Console::Setup_Terminal();
              if (Target_Console::Terminal_Modes_Set)
                return "flag set without terminals";
              // Even with the flag set, attributes never recorded are not
              // put back.
              Target_Console::Terminal_Modes_Set = true;
              // Only required to return normally here.
              Target_Console::Restore_Terminal();
              try {
                // Set_Raw_Mode reports a descriptor that is not a terminal by throwing
                // system_error with ENOTTY.
                Target_Console::Set_Raw_Mode(0);
                return "raw mode on a file";
              } catch (const std::system_error &e) {
                if (e.code().value() != ENOTTY)
                  return std::string("wrong error: ") + e.what();
              }
              return "";
            }),
            "");
}

} // namespace
