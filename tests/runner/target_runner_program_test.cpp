// target_runner end to end: the built program against the simulated
// target. Most tests run the test build, whose downloads pause 50 ms; the
// ones named RealDownloadWait run the program users run, with its 5 s.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "runner_program_fixture.h"

namespace runner_test {
namespace {

TEST_F(TargetRunner, RealDownloadWaitRunsAProgramToItsEnd) {
  base.program = TARGET_RUNNER_PATH;
  const auto r = run({"-v", "-N", "sim", example("hello.zef")});
  EXPECT_EQ(r.output,
            verbose_start("hello.zef") + "Hello from the target\n" + completed);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, RealDownloadWaitStopsTheProgramOnSigint) {
  base.program = TARGET_RUNNER_PATH;
  base.interrupt_after = "running ";
  const auto r = run({"-v", "-N", "sim", example("forever.zef")});
  EXPECT_TRUE(std::regex_match(r.output, interrupted_forever)) << r.output;
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, RefusedCommandLines) {
  const std::string usage_body =
      " [options] <executable ...>\r\n   Options:\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string output_start;
    int status;
  };
  const Case cases[] = {
      {{"-q"},
       "target_runner: bad option: -q\nusage: target_runner" + usage_body,
       1},
      {{"-T", "abc"},
       "target_runner: bad option: -T abc\nusage: target_runner" + usage_body,
       1},
      {{"-l", "-n"},
       "target_runner: -l (load only) with -n (no load) doesn't make sense\n",
       1},
      {{"-N"}, "-N requires option\n", 1},
      {{"-help"}, "target_runner" + usage_body, 0},
      {{"-N", "sim", "absent"}, "absent: no such file\n", 1},
      {{example("hello.zef"), "-a"},
       "target_runner: no arguments supplied with -a option\n"
       "target_runner: bad option: -a\n",
       1},
  };
  for (const auto &c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.output.substr(0, c.output_start.size()), c.output_start)
        << c.args[0];
    EXPECT_EQ(r.status, c.status) << c.args[0];
  }
  // The usage text ends with CR LF and one more line feed.
  const auto help = run({"-help"});
  EXPECT_EQ(help.output.size(), 13 + 931 + 1u);
  EXPECT_EQ(help.output.substr(help.output.size() - 3), "\r\n\n");
}

// The runner names itself by what follows the last "/" of its command,
// dots and all.
TEST_F(TargetRunner, ItsLinesNameItAsItWasCalled) {
  base.argument_0 = "/opt/orvo/bin/target_runner.v2";
  const auto r = run({"-v", "-N", "sim", example("hello.zef")});
  EXPECT_EQ(r.output, verbose_start("hello.zef") + "Hello from the target\n" +
                          "\ntarget_runner.v2 completed normally\n");
  EXPECT_EQ(r.status, 0);
  const auto help = run({"-help"});
  EXPECT_EQ(help.output.substr(0, 44),
            "target_runner.v2 [options] <executable ...>\r");
}

TEST_F(TargetRunner, TargetNameRequiredAndChecked) {
  const auto none = run({example("hello.zef")});
  EXPECT_EQ(none.output,
            " Please specify target using the VXTARGET env variable \n");
  EXPECT_EQ(none.status, 1);

  // An explicitly empty name is a name: the attach itself refuses it.
  for (const std::string name : {"nosuch", ""}) {
    const auto wrong = run({"-N", name, example("hello.zef")});
    EXPECT_EQ(wrong.output,
              "Orvo daemon: Tool attach (wtxToolAttach) failed.  Error message "
              ": no target named \"" +
                  name + "\"; this target server knows \"sim\"\n");
    EXPECT_EQ(wrong.status, 1);
  }

  base.environment["VXTARGET"] = "sim";
  EXPECT_EQ(run({example("hello.zef")}).output, "Hello from the target\n");
}

TEST_F(TargetRunner, TimeoutReportsTheStopAndTheElapsedTime) {
  const auto r =
      run({"-v", "-b", "-T", "1", "-N", "sim", example("forever.zef")});
  std::smatch elapsed;
  ASSERT_TRUE(std::regex_match(
      r.output, elapsed,
      std::regex(verbose_start("forever.zef") +
                 "target_runner stopped by user interrupt at pc: "
                 "13[0-9A-F]{4}\n" +
                 completed +
                 "elapsed time for run:   ([01]\\.[0-9]{3}) seconds\n")))
      << r.output;
  // The timer is armed before the start time is taken, so on a busy
  // machine the run can measure a little under the timeout.
  const double seconds = std::stod(elapsed[1]);
  EXPECT_GT(seconds, 0.9) << r.output;
  EXPECT_LT(seconds, 2.0) << r.output;
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, ProgramThatCannotStartEndsItsRunAtOnce) {
  // No timeout: a run that waited for the program would never end.
  base.limit = std::chrono::seconds(30);
  const std::string not_started =
      "target_runner could not start " + example("hello.zef") + "\n";
  struct Case {
    std::vector<std::string> options;
    std::string directives;
    std::string client_lines;
  };
  const Case cases[] = {
      {{"-e", "no_such_entry"},
       "",
       "Orvo daemon: Cannot find entry point no_such_entry\n"},
      {{"-S", "1"}, "", ""},
      {{}, "fail-call wtxContextCreate 1\n", ""},
      {{},
       "fail-call wtxContextCont 1\n",
       "Orvo daemon: Context continue and resume of tid e10040 "
       "(wtxContextCont) failed.  Error message : wtxContextCont failed: "
       "fault injected by the target description\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directives + (c.options.empty() ? "" : c.options[0]));
    describe_target(c.directives);
    std::vector<std::string> arguments = c.options;
    for (const std::string a : {"-T", "0", "-N", "sim"})
      arguments.push_back(a);
    arguments.push_back(example("hello.zef"));
    const auto r = run(arguments);
    EXPECT_EQ(r.output, c.client_lines + not_started);
    EXPECT_EQ(r.status, 0);
  }

  // The runner goes on with the next executable, which runs.
  describe_target("fail-call wtxContextCreate 1\n");
  const auto r = run(
      {"-T", "0", "-N", "sim", example("forever.zef"), example("hello.zef")});
  EXPECT_EQ(r.output, "target_runner could not start " +
                          example("forever.zef") + "\nHello from the target\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, TimeoutInterruptsAgainWhileUnanswered) {
  // The run's first wait is held 7 s: the interrupt of the timeout after
  // 1 s goes unanswered, the next one is taken once the wait is back. The
  // next executable runs its full course.
  base.limit = std::chrono::seconds(60);
  describe_target("delay-call wtxEventGet 1 7000\n");
  const auto r = run(
      {"-T", "1", "-N", "sim", example("forever.zef"), example("hello.zef")});
  EXPECT_TRUE(std::regex_match(
      r.output, std::regex("VxWorks is not responding to interrupt\n"
                           "target_runner stopped by user interrupt at pc: "
                           "13[0-9A-F]{4}\n"
                           "Hello from the target\n")))
      << r.output;
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, TimeoutRepeatWaitsWhileACtrlCIsPending) {
  // The run's first wait is held 14 s; nothing is stopped before it ends.
  // A Ctrl-C after about 1 s is still pending when the 5 s timeout comes,
  // which only says so, and is given up at about 6 s. A second Ctrl-C just
  // after that give-up is pending when the timeout's repeat comes due (about
  // 10 s): the repeat waits until that one is given up too (about 11.5 s),
  // never meeting it with an "awaiting response" of its own, then
  // interrupts, and the end of the wait takes that interrupt.
  base.limit = std::chrono::seconds(60);
  base.interrupt_after = "running ";
  base.interrupt_delay = std::chrono::milliseconds(1000);
  base.further_interrupts = {{"VxWorks is not responding to interrupt\n",
                              std::chrono::milliseconds(300)}};
  describe_target("delay-call wtxEventGet 1 14000\n");
  const auto r = run({"-v", "-T", "5", "-N", "sim", example("forever.zef")});
  EXPECT_TRUE(std::regex_match(
      r.output, std::regex(verbose_start("forever.zef") +
                           "awaiting response from vxWorks\n"
                           "VxWorks is not responding to interrupt\n"
                           "VxWorks is not responding to interrupt\n"
                           "target_runner stopped by user interrupt at pc: "
                           "13[0-9A-F]{4}\n" +
                           completed)))
      << r.output;
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, ConsoleInputAndProgramArguments) {
  base.input = "abc\nquit\nnot echoed\n";
  EXPECT_EQ(run({"-N", "sim", example("console_echo.zef")}).output, "abc\n");
  base.input = "";
  const auto r = run({"-N", "sim", example("echo_args.zef"), "-a", "one", "",
                      "-x", "two three"});
  EXPECT_EQ(r.output, "one\n\n-x\ntwo three\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, TwoExecutablesTheFirstInterrupted) {
  base.interrupt_after = "running " + example("forever.zef");
  const auto r = run({"-v", "-T", "300000", "-N", "sim", example("forever.zef"),
                      example("hello.zef")});
  EXPECT_TRUE(std::regex_match(
      r.output,
      std::regex(
          verbose_start("forever.zef") +
          "target_runner stopped by user interrupt at pc: 13[0-9A-F]{4}\n" +
          completed + verbose_start("hello.zef") + "Hello from the target\n" +
          completed)))
      << r.output;
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, LoadOnlyAndStartAndQuit) {
  const auto load_only = run({"-l", "-v", "-N", "sim", example("hello.zef"),
                              example("echo_args.zef")});
  EXPECT_EQ(load_only.output,
            "\nstarting address:  1\n\nstarting address:  1\n");
  EXPECT_EQ(load_only.status, 0);

  // Started, then stopped and unloaded without a wait for its events. The
  // target runs hello while the runner ends the run: what hello wrote by its
  // stop is not lost, and comes with the stop, after the run's last line.
  const auto quit = run({"-x", "-v", "-N", "sim", example("hello.zef")});
  EXPECT_EQ(quit.output,
            verbose_start("hello.zef") + completed + "Hello from the target\n");
  EXPECT_EQ(quit.status, 0);
}

TEST_F(TargetRunner, NoUnloadLeavesTheProgramLoaded) {
  describe_target("fail-call wtxObjModuleUnload 5\n");
  const std::string unload_failed =
      "Orvo daemon: call to wtxObjModuleUnload(" + example("hello.omf") +
      ") failed.  Error Message: wtxObjModuleUnload failed: fault injected by "
      "the target description\n";
  EXPECT_EQ(run({"-N", "sim", example("hello.zef")}).output,
            "Hello from the target\n" + unload_failed);
  EXPECT_EQ(run({"-no_unload", "-N", "sim", example("hello.zef")}).output,
            "Hello from the target\n");
}

TEST_F(TargetRunner, ListFileNamesTheExecutables) {
  write_file("list", example("hello.zef") + "\n" + example("exit_code.zef") +
                         "\n\n" + example("echo_args.zef") + "\n");
  const auto r = run({"-N", "sim", "-f", "list", "ignored"});
  EXPECT_EQ(r.output, "Hello from the target\n");
  EXPECT_EQ(r.status, 0);

  // Names from the list are not looked for: a missing one fails to load.
  write_file("list", "absent.zef\n" + example("hello.zef") + "\n");
  const auto missing = run({"-N", "sim", "-f", "list"});
  EXPECT_NE(missing.output.find("error in download\n"), std::string::npos);
  EXPECT_EQ(missing.output.find("Hello"), std::string::npos);
  EXPECT_EQ(missing.status, 1);
}

TEST_F(TargetRunner, FailedDownloadEndsTheRunner) {
  describe_target("fail-loads 5\n");
  const auto r =
      run({"-N", "sim", example("hello.zef"), example("echo_args.zef")});
  const std::string load_failed =
      "Orvo daemon: wtxObjModuleLoad returned error message: loading " +
      example("hello.omf") +
      " failed: fault injected by the target description\n";
  std::string expected;
  for (int i = 0; i < 5; ++i)
    expected += load_failed;
  EXPECT_EQ(r.output,
            expected + "Orvo daemon: vw_download failed.\nerror in download\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(TargetRunner, MissingLaterExecutableEndsAfterTheFirstRan) {
  const auto r = run({"-N", "sim", example("hello.zef"), "absent"});
  EXPECT_EQ(r.output, "Hello from the target\nabsent: no such file\n"
                      "If specifying command line arguments use -a option.\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(TargetRunner, ProfilingWithAndWithoutTheProgramsSymbols) {
  const auto r = run({"-p", "-N", "sim", example("profiled.zef")});
  EXPECT_EQ(r.output, "profiled program done\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(read_file("mon.out").empty());

  const auto lacking = run({"-p", "-N", "sim", example("hello.zef")});
  EXPECT_EQ(lacking.output, "target_runner: unexpected exception\n");
  EXPECT_EQ(
      lacking.errors,
      "target_runner: unhandled exception HOST_PROF.MISSING_PROFILE_SYMBOLS\n");
  EXPECT_EQ(lacking.status, 70);
}

// With AUTOMATIC_TRACE the image is read for its trace symbols before the
// program starts. One cut short is refused by the reader, which ends the
// runner as any unexpected exception does, before the program runs; the
// module was loaded and is unloaded. Without tracing the image is not read
// and the module beside it runs as usual.
TEST_F(TargetRunner, TracedRunOfAnImageTheReaderRefuses) {
  std::ifstream image(example("hello.zef"), std::ios::binary);
  std::string first_bytes(20, '\0');
  ASSERT_TRUE(image.read(first_bytes.data(), 20));
  write_file("cut.zef", first_bytes);
  std::filesystem::create_symlink(example("hello.omf"), dir() + "/cut.omf");

  const auto untraced = run({"-N", "sim", "cut.zef"});
  EXPECT_EQ(untraced.output, "Hello from the target\n");
  EXPECT_EQ(untraced.errors, "");
  EXPECT_EQ(untraced.status, 0);

  base.environment["AUTOMATIC_TRACE"] = "";
  describe_target("call-log-file \"" + dir() + "/calls.log\"\n");
  const auto traced = run({"-N", "sim", "cut.zef"});
  EXPECT_EQ(traced.output, "target_runner: unexpected exception\n");
  EXPECT_EQ(traced.errors,
            "target_runner: unhandled exception ZEF.BAD_ZEF_FILE\n");
  EXPECT_EQ(traced.status, 70);
  const std::vector<std::string> calls =
      calls_without_polls(read_file("calls.log"));
  EXPECT_EQ(program_course(calls),
            (std::vector<std::string>{"load", "unload"}));
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"wtxToolDetach", "wtxTerminate"}));
}

// Standard input and output closed by the parent: the descriptors the runner
// opens do not take their numbers, the program's output is lost as it would
// be on a full device, and "mon.out" is the same as in a normal run.
TEST_F(TargetRunner, ProfilingWithStandardInputAndOutputClosed) {
  const std::vector<std::string> arguments = {"-p", "-N", "sim",
                                              example("profiled.zef")};
  ASSERT_EQ(run(arguments).status, 0);
  const std::string mon_out = read_file("mon.out");
  ASSERT_FALSE(mon_out.empty());
  std::filesystem::remove(dir() + "/mon.out");

  base.closed_descriptors = {0, 1};
  const auto closed = run(arguments);
  EXPECT_EQ(closed.errors, "target_runner: cannot write standard output: Bad "
                           "file descriptor\n");
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(read_file("mon.out"), mon_out);
}

TEST_F(TargetRunner, TransferredDataReadBackAfterTheRun) {
  base.environment["ORVO_PRODUCT_EXE_WRITE"] = "ITERATIONS:5:MODE:1";
  base.environment["ORVO_PRODUCT_EXE_READ"] = "RESULT:result.dat";
  const auto r = run({"-N", "sim", example("transfer.zef")});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(read_file("result.dat"), std::string("\0\0\0\6", 4));

  // A fatal transfer error ends the runner with 1.
  base.environment["ORVO_PRODUCT_EXE_WRITE"] = "ITERATIONS:5:MODE:256";
  const auto fatal = run({"-N", "sim", example("transfer.zef")});
  EXPECT_EQ(fatal.output,
            "error (Coverage):  Value ( 256) will not fit in  1 bytes.\n");
  EXPECT_EQ(fatal.status, 1);
}

TEST_F(TargetRunner, LinkedExecutablesAndConfigurationFiles) {
  // A module linked into another folder still finds its run-time include.
  // A file whose name begins with "-a" after the first is an executable,
  // while the arguments after it are also the programs' arguments.
  for (const std::string name : {"prog", "-ab"}) {
    std::filesystem::create_symlink(example("hello.zef"),
                                    dir() + "/" + name + ".zef");
    std::filesystem::create_symlink(example("hello.omf"),
                                    dir() + "/" + name + ".omf");
  }
  write_file("good.cfg", "!CONFIG\n");
  const auto r =
      run({"-cfg", "good.cfg", "-N", "sim", "prog.zef", "-ab.zef", "prog.zef"});
  EXPECT_EQ(r.output, "Hello from the target\nHello from the target\n"
                      "Hello from the target\n");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 0);
}

// Configuration files may include one another 1000 files deep: a chain of
// 1001 files (f0.cfg includes f1.cfg, and so on) is read whole and the
// program runs. One more file ends the runner with status 1: the Error line
// names the including file and line, then come the note and the files that
// were read.
TEST_F(TargetRunner, ConfigurationFilesIncludeOneAnotherUpTo1000Deep) {
  const auto chain = [this](int files) {
    for (int i = 0; i < files; ++i)
      write_file("f" + std::to_string(i) + ".cfg",
                 i + 1 < files
                     ? "!CONFIG\ninclude f" + std::to_string(i + 1) + ".cfg\n"
                     : "!CONFIG\n");
  };
  const std::vector<std::string> arguments = {"-cfg", "f0.cfg", "-N", "sim",
                                              example("hello.zef")};
  chain(1001);
  const auto whole = run(arguments);
  EXPECT_EQ(whole.output, "Hello from the target\n");
  EXPECT_EQ(whole.errors, "");
  EXPECT_EQ(whole.status, 0);

  chain(1002);
  const auto deeper = run(arguments);
  std::string errors = "\"f1000.cfg\", line 2, Error: Config file "
                       "\"f1001.cfg\" nests more than 1000 files deep\n"
                       "Correct your Kovra.cfg file(s)\n";
  for (int i = 0; i < 1001; ++i)
    errors += "\tf" + std::to_string(i) + ".cfg\n";
  EXPECT_EQ(deeper.output, "");
  EXPECT_EQ(deeper.errors, errors);
  EXPECT_EQ(deeper.status, 1);
}

// A configuration file that gives fewer bytes than its status states (a
// kernel attribute file states 4096 bytes; a file can be cut short while it
// is read), given with -cfg or included, is read to its end: the program
// runs and the runner ends with status 0. The test build of the runner
// overstates the status of the file ORVO_TEST_OVERSTATED_SIZE_FILE names.
// The last line of each file includes a file that does not exist: its
// warning shows the file read through its last line.
TEST_F(TargetRunner, AConfigurationFileShorterThanItsStatusIsReadToItsEnd) {
  const std::string main_cfg =
      write_file("main.cfg", "!CONFIG\ninclude inc.cfg\ninclude absent1.cfg\n");
  const std::string inc_cfg =
      write_file("inc.cfg", "!CONFIG\ninclude absent2.cfg\n");
  struct Row {
    const char *what;
    std::optional<std::string> overstated;
  };
  const Row rows[] = {
      {"every status as the file is", std::nullopt},
      {"the -cfg file's status overstated", main_cfg},
      {"the included file's status overstated", inc_cfg},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Program_Run run = base;
    run.environment["ORVO_TEST_OVERSTATED_SIZE_FILE"] = row.overstated;
    run.arguments = {"-cfg", "main.cfg", "-N", "sim", example("hello.zef")};
    // A reader that keeps reading at the end fails its row, not the run.
    run.limit = std::chrono::seconds(30);
    const auto r = Run_Program(run);
    EXPECT_EQ(r.output, "Hello from the target\n");
    EXPECT_EQ(r.errors, "\"inc.cfg\", line 2, Warning: include absent2.cfg "
                        "failed\n\"main.cfg\", line 3, Warning: include "
                        "absent1.cfg failed\n");
    EXPECT_EQ(r.status, 0);
  }
}

// A configuration file that includes $(KOVRA_HOME)/x.cfg: the release root
// must name a folder that exists. A symbolic link to a folder is that
// folder, and the run goes on; a name that leads to nothing, a symbolic link
// to nothing among them, ends the runner with status 1 before anything
// runs, with the system's reason and the note on the release root.
TEST_F(TargetRunner, TheReleaseRootMustLeadToAFolder) {
  const std::string home = dir() + "/home";
  std::filesystem::create_directory(home);
  write_file("home/x.cfg", "!CONFIG\n");
  std::filesystem::create_directory_symlink(home, dir() + "/linked");
  std::filesystem::create_directory_symlink(dir() + "/nothing",
                                            dir() + "/dangling");
  write_file("uses_home.cfg", "!CONFIG\ninclude $(KOVRA_HOME)/x.cfg\n");
  base.environment["tesk_root"] = std::nullopt;
  const auto not_correct = [](const std::string &path) {
    return "brelix: Unix error \"" + path +
           "\": No such file or directory\n"
           "The value of $(KOVRA_HOME) is not correct.  Your release\n"
           "may not be installed correctly.  Check your installation manual\n"
           "for details.  Alternatively set the environment variable "
           "KOVRA_HOME\n"
           "to the directory name where you installed your release.\n";
  };
  struct Case {
    const char *what;
    std::string home;
    bool found;
  };
  const Case cases[] = {
      {"a folder", home, true},
      {"a symbolic link to a folder", dir() + "/linked", true},
      {"a symbolic link to nothing", dir() + "/dangling", false},
      {"a name that does not exist", dir() + "/nothing", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    base.environment["KOVRA_HOME"] = c.home;
    const auto r =
        run({"-cfg", "uses_home.cfg", "-N", "sim", example("hello.zef")});
    EXPECT_EQ(r.output, c.found ? "Hello from the target\n" : "");
    EXPECT_EQ(r.errors, c.found ? "" : not_correct(c.home));
    EXPECT_EQ(r.status, c.found ? 0 : 1);
  }
}

const std::string cannot_write_prefix =
    "target_runner: cannot write standard output: ";
const std::string cannot_write =
    cannot_write_prefix + "No space left on device\n";

// Standard output on a full device, where every write to it fails: the
// writer of each case is the only one that writes. The run ends as it would
// have, tells of the lost output once, and a status of 0 becomes 1.
TEST_F(TargetRunner, OutputThatCannotBeWrittenIsToldOnceAndFailsTheRun) {
  base.output_file = "/dev/full";
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string errors_before;
    int status;
  };
  const Case cases[] = {
      {"the program's output", {"-N", "sim", example("hello.zef")}, "", 1},
      {"console lines", {"-l", "-v", "-N", "sim", example("hello.zef")}, "", 1},
      {"console lines and the program's output",
       {"-v", "-N", "sim", example("hello.zef")},
       "",
       1},
      {"the usage text", {"-help"}, "", 1},
      {"a refused command line, which ends with 1 anyway", {"-q"}, "", 1},
      {"an unexpected exception, which keeps its status",
       {"-p", "-N", "sim", example("hello.zef")},
       "target_runner: unhandled exception HOST_PROF.MISSING_PROFILE_SYMBOLS\n",
       70},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = run(c.args);
    EXPECT_EQ(r.errors, c.errors_before + cannot_write);
    EXPECT_EQ(r.status, c.status);
  }

  // A pipe whose reader has gone, with SIGPIPE ignored as a parent may hand
  // it on: every write fails with EPIPE instead of ending the runner.
  base.output_file.clear();
  base.reader_gone = true;
  base.sigpipe_ignored = true;
  const auto gone = run({"-N", "sim", example("hello.zef")});
  EXPECT_EQ(gone.errors, cannot_write_prefix + "Broken pipe\n");
  EXPECT_EQ(gone.status, 1);
}

// A Ctrl-C while the target server holds the download, the continue or the
// resume that starts the program is kept for it: the program is stopped
// once the call is back, not at its timeout.
TEST_F(TargetRunner,
       CtrlCWhileTheProgramIsDownloadedOrStartedStopsItOnceItRuns) {
  const std::string calls = dir() + "/calls.log";
  const std::chrono::milliseconds held(2000);
  for (const std::string call :
       {"wtxObjModuleLoad", "wtxContextCont", "wtxContextResume"}) {
    SCOPED_TRACE(call);
    describe_target("delay-call " + call + " 1 " +
                    std::to_string(held.count()) + "\ncall-log-file \"" +
                    calls + "\"\n");
    // The log of the row before must not give the signal.
    std::filesystem::remove(calls);
    base.interrupt_once_file_holds = {calls, call};
    const auto r = run({"-v", "-T", "20", "-N", "sim", example("forever.zef")});
    expect_stopped_once_it_ran(r, read_file("calls.log"));
  }
}

// The timeout of a run whose start the target server holds longer: the
// program is stopped once it runs, not at the timeout's repeat 5 s after the
// timeout.
TEST_F(TargetRunner, TimeoutWhileTheProgramIsStartedStopsItOnceItRuns) {
  describe_target("delay-call wtxContextCont 1 3000\ncall-log-file \"" + dir() +
                  "/calls.log\"\n");
  const auto r = run({"-v", "-T", "1", "-N", "sim", example("forever.zef")});
  expect_stopped_once_it_ran(r, read_file("calls.log"));
}

// A start that fails with a Ctrl-C kept for it: the start is reported as
// any failed start, the request is dropped with it, and nothing of it is
// left, neither a "not responding" line nor a stop of the next run, which
// runs its whole timeout.
TEST_F(TargetRunner, AFailedStartDropsTheCtrlCKeptForIt) {
  const std::string calls = dir() + "/calls.log";
  describe_target("delay-call wtxContextCont 1 1500\n"
                  "fail-call wtxContextCont 1\ncall-log-file \"" +
                  calls + "\"\n");
  base.interrupt_once_file_holds = {calls, "wtxContextCont"};
  const auto r = run({"-v", "-T", "6", "-N", "sim", example("hello.zef"),
                      example("forever.zef")});
  EXPECT_TRUE(std::regex_match(
      r.output,
      std::regex(verbose_start("hello.zef") +
                 "Orvo daemon: Context continue and resume of tid e10040 "
                 "\\(wtxContextCont\\) failed.  Error message : "
                 "wtxContextCont failed: fault injected by the target "
                 "description\n"
                 "target_runner could not start " +
                 example("hello.zef") + "\n" + verbose_start("forever.zef") +
                 stopped_in_its_loop + completed)))
      << r.output;
  EXPECT_GE(r.elapsed, std::chrono::seconds(6)) << "the next run's timeout";
  EXPECT_EQ(r.status, 0);
}

TEST_F(TargetRunner, OutputThatCannotBeWrittenDoesNotShortenTheRun) {
  describe_target("call-log-file \"" + dir() + "/calls.log\"\n");
  const std::vector<std::string> arguments = {
      "-v", "-N", "sim", example("hello.zef"), example("echo_args.zef"),
      "-a", "one"};

  // The run with its output in a file, as the runs of a test farm are.
  base.output_file = "output";
  const auto written = run(arguments);
  EXPECT_EQ(read_file("output"),
            verbose_start("hello.zef") + "Hello from the target\n" + completed +
                verbose_start("echo_args.zef") + "one\n" + completed);
  EXPECT_EQ(written.errors, "");
  EXPECT_EQ(written.status, 0);
  const std::vector<std::string> calls_written =
      calls_without_polls(read_file("calls.log"));

  // Both programs still run their whole course, with the same calls.
  base.output_file = "/dev/full";
  const auto lost = run(arguments);
  EXPECT_EQ(lost.errors, cannot_write);
  EXPECT_EQ(lost.status, 1);
  const std::vector<std::string> calls_lost =
      calls_without_polls(read_file("calls.log"));
  EXPECT_EQ(program_course(calls_lost),
            (std::vector<std::string>{"load", "start", "stop", "unload", "load",
                                      "start", "stop", "unload"}));
  EXPECT_EQ(calls_lost, calls_written);
}

// Standard descriptors closed by the parent, with a program that writes
// without a pause: its output is not read back as Ctrl-Cs, so it runs its
// whole timeout and is then stopped, unloaded and left as any other. The
// lost output fails the run, and is told where standard error is open.
TEST_F(TargetRunner, ClosedStandardDescriptorsStayClosed) {
  describe_target("call-log-file \"" + dir() + "/calls.log\"\n");
  struct Case {
    std::vector<int> closed;
    std::string errors;
  };
  const Case cases[] = {
      {{0, 1}, cannot_write_prefix + "Bad file descriptor\n"},
      {{0, 1, 2}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.closed.size());
    base.closed_descriptors = c.closed;
    const auto r = run({"-T", "2", "-N", "sim", test_program("chatter.zef")});
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.status, 1);
    EXPECT_GE(r.elapsed, std::chrono::seconds(2)) << "its whole timeout";
    const std::vector<std::string> calls =
        calls_without_polls(read_file("calls.log"));
    EXPECT_EQ(program_course(calls),
              (std::vector<std::string>{"load", "start", "stop", "unload"}));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "wtxToolDetach");
    EXPECT_EQ(calls.back(), "wtxTerminate");
  }
}

// A standard output that the parent left non-blocking, read more slowly
// than the program writes: a write that would block waits, as on a
// blocking pipe, and nothing is lost.
TEST_F(TargetRunner, NonBlockingOutputToASlowReaderLosesNothing) {
  base.output_nonblocking = true;
  base.output_read_pause = std::chrono::milliseconds(5);
  const auto counted = run({"-N", "sim", test_program("counter.zef")});
  std::string numbers;
  char line[16];
  for (int n = 0; n < 100000; ++n)
    numbers.append(line, std::snprintf(line, sizeof line, "%06d\n", n));
  EXPECT_EQ(counted.output.size(), numbers.size());
  EXPECT_TRUE(counted.output == numbers)
      << "first difference at byte "
      << std::mismatch(counted.output.begin(), counted.output.end(),
                       numbers.begin(), numbers.end())
                 .first -
             counted.output.begin();
  EXPECT_EQ(counted.errors, "");
  EXPECT_EQ(counted.status, 0);

  // A reader that pauses past the timeout: the timeout is acted on once it
  // reads again, and the lines up to the stop arrive whole.
  base.output_read_pause = std::chrono::milliseconds(0);
  base.first_read_delay = std::chrono::milliseconds(3000);
  const auto paused =
      run({"-T", "1", "-N", "sim", test_program("chatter.zef")});
  // Whole lines, then the report of the stop.
  const std::string stop = "target_runner stopped by user interrupt at pc: ";
  const std::size_t lines_end = paused.output.rfind(stop);
  ASSERT_NE(lines_end, std::string::npos) << paused.output.size();
  ASSERT_GT(lines_end, 0u);
  EXPECT_EQ(lines_end % 8, 0u);
  for (std::size_t at = 0; at < lines_end; at += 8)
    ASSERT_EQ(paused.output.compare(at, 8, "chatter\n"), 0) << "at " << at;
  EXPECT_TRUE(std::regex_match(paused.output.substr(lines_end),
                               std::regex(stop + "18[0-9A-F]{4}\n")))
      << paused.output.substr(lines_end);
  EXPECT_EQ(paused.errors, "");
  EXPECT_EQ(paused.status, 0);
  // Waiting for the absent reader, once the pipe is full, costs next to no
  // processor (two clock ticks allowed): a wait that polls takes all of that
  // time. A slow build may fill the pipe late, so the time is not fixed.
  EXPECT_LT(paused.cpu_time_stalled,
            paused.output_stalled / 4 + std::chrono::milliseconds(20))
      << "in "
      << std::chrono::duration_cast<std::chrono::milliseconds>(
             paused.output_stalled)
             .count()
      << " ms with the pipe full";
}

// A target whose tasks run all the time, beside the runner's calls: counter
// writes on while the runner waits for its reader, who is away past the
// timeout, so that thousands of lines are pending at the stop. Whatever the
// timing, they come whole and in order before the stop's report, and none
// after it, in the next program's turn.
TEST_F(TargetRunner, OutputPendingAtAStopComesBeforeItsReportOnARunningTarget) {
  describe_target("run-in-background\n");
  base.first_read_delay = std::chrono::milliseconds(3000);
  const auto r = run({"-T", "1", "-N", "sim", test_program("counter.zef"),
                      example("hello.zef")});
  const std::string stop = "target_runner stopped by user interrupt at pc: ";
  const std::size_t lines_end = r.output.find(stop);
  ASSERT_NE(lines_end, std::string::npos) << r.output.size();
  ASSERT_EQ(lines_end % 7, 0u);
  char line[16];
  for (std::size_t at = 0, n = 0; at < lines_end; at += 7, ++n) {
    std::snprintf(line, sizeof line, "%06zu\n", n);
    ASSERT_EQ(r.output.compare(at, 7, line), 0) << "at line " << n;
  }
  EXPECT_TRUE(std::regex_match(
      r.output.substr(lines_end),
      std::regex(stop + "19[0-9A-F]{4}\nHello from the target\n")))
      << r.output.substr(lines_end, 300);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 0);
}

// Ctrl-C again and again until the runner has ended, from before its last
// call to the target: once the last program has ended, nothing of the
// runner's lines or status changes, and output lost before is still told.
TEST_F(TargetRunner, CtrlCOnTheWayOutLeavesTheEndOrderly) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Program_Run ended = base;
    ended.arguments = {"-v", "-N", "sim", example("hello.zef")};
    ended.interrupt_storm_after = completed;
    const auto r = Run_Program(ended);
    EXPECT_EQ(r.output, verbose_start("hello.zef") + "Hello from the target\n" +
                            completed);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);

    // The reader leaves after the first of two programs: the second one's
    // lines are lost.
    Program_Run lost = ended;
    lost.arguments.push_back(example("hello.zef"));
    lost.sigpipe_ignored = true;
    lost.reader_leaves_after = completed;
    const auto l = Run_Program(lost);
    EXPECT_EQ(l.errors, cannot_write_prefix + "Broken pipe\n");
    EXPECT_EQ(l.status, 1);
  }
}

} // namespace
} // namespace runner_test
