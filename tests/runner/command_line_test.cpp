// target_runner's command line: options, program arguments, refusals and
// their exact texts, the usage text.
#include <climits>

#include "runner_fixture.h"

namespace runner_test {
namespace {

// The usage text expected after a refusal: the program name, then the system's own body, then a
// plain newline. A help request prints the same body without the "usage: " prefix.
const std::string usage_body(Os_Run::Usage_Body);
const std::string usage = "usage: target_runner" + usage_body + "\n";

// Each refused option prints this line and then the whole usage text. The shown part is the option
// as the parser reports it, such as "-T abc" with its value after one space, or "-T" alone when no
// value follows.
std::string bad_option(const std::string &shown) {
  return "target_runner: bad option: " + shown + "\n" + usage;
}

using CommandLine = Runner_State;

// The body is pinned by its length and by three pieces: its start, the two lines of -T, and its
// last line. Its lines end in "\r\n", so a printed usage ends "\r\n\n".
TEST_F(CommandLine, UsageTextIsTheSystemsOwn) {
  EXPECT_EQ(usage_body.size(), 931u);
  const std::string expected_start =
      " [options] <executable ...>\r\n   Options:\r\n"
      "      -b               [for benchmarking]\r\n";
  EXPECT_EQ(usage_body.substr(0, expected_start.size()), expected_start);
  const std::string timeout_lines =
      "      -T timeout       [interrupt the program after timeout if the "
      "program\r\n                        has not yet exited]\r\n";
  EXPECT_NE(usage_body.find(timeout_lines), std::string::npos);
  const std::string last_line =
      "\r\n      -X               [enable packet tracing to log file]\r\n";
  EXPECT_EQ(usage_body.substr(usage_body.size() - last_line.size()), last_line);
}

// With no arguments, Next_Argument is 1, the index just past argument zero. The timeout is 240
// seconds and the start address is -1.
TEST_F(CommandLine, DefaultsWithNoArguments) {
  const auto r = parse({});
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.outcome, Outcome::Accepted);
  EXPECT_EQ(Run_Options.Entry_Name, "__start");
  EXPECT_EQ(Run_Options.Executable_Name, "a.out");
  EXPECT_EQ(Run_Options.Program_Name, "target_runner");
  EXPECT_EQ(Run_Options.Timeout_Seconds, 240);
  EXPECT_EQ(Run_Options.Start_Address, -1);
  EXPECT_FALSE(Run_Options.Several_Executables);
  EXPECT_FALSE(Daemon_Options::Target_Name.has_value());
  EXPECT_EQ(Os_Run::Next_Argument, 1u);
}

// The 23 arguments fill argv[1] to argv[23], so Next_Argument 23 points at "prog", the first
// executable. "-S 1000" is read as hex, giving 0x1000. "-T \" 17 \"" shows that the spaces around
// a decimal value are accepted. The log flags are set while parsing, but the log is not opened
// yet.
TEST_F(CommandLine, EveryFlagSetsItsSetting) {
  write_file("prog", "");
  const auto r = parse({"-b",
                        "-d",
                        "-F",
                        "-p",
                        "-v",
                        "-V",
                        "-X",
                        "-Xs",
                        "-no_unload",
                        "-is_orvo",
                        "-local_node",
                        "3",
                        "-number_of_nodes",
                        "-4",
                        "-N",
                        "board",
                        "-e",
                        "main",
                        "-S",
                        "1000",
                        "-T",
                        " 17 ",
                        "prog"});
  EXPECT_EQ(r.output, "");
  ASSERT_EQ(r.outcome, Outcome::Accepted);
  const auto &o = Run_Options;
  EXPECT_TRUE(o.Benchmark && o.Force_Requested && o.Profiling && o.Verbose &&
              o.Transfer_Messages && o.No_Unload);
  EXPECT_TRUE(Message_Log::No_Timeout && Message_Log::Log_Enabled);
  EXPECT_FALSE(Message_Log::Log_Open);
  EXPECT_TRUE(Daemon_Options::Spin_At_Start && Config_Binding::Is_Orvo);
  EXPECT_EQ(Daemon_Options::Target_Name, "board");
  EXPECT_EQ(o.Entry_Name, "main");
  EXPECT_EQ(o.Stack_Size, 0x1000);
  EXPECT_EQ(o.Timeout_Seconds, 17);
  EXPECT_EQ(Os_Run::Next_Argument, 23u);
}

// Global state persists between cases, so each case resets first. -s and -S are hex and keep 32
// bits: "FFFFFFFF" wraps to -1, and the 12 digits "000000010000" give 65536. -T is signed decimal
// across the whole int32 range, and the last -T given wins.
TEST_F(CommandLine, ValuesAreReadAsTheOptionsSay) {
  struct Case {
    std::vector<std::string> args;
    int32_t start, stack, timeout;
  };
  const Case cases[] = {
      {{"-s", "100"}, 256, 0, 240},
      {{"-s", "FFFFFFFF"}, -1, 0, 240},
      {{"-S", "000000010000"}, -1, 65536, 240},
      {{"-T", "0"}, -1, 0, 0},
      {{"-T", "-5"}, -1, 0, -5},
      {{"-T", "2147483647"}, -1, 0, INT32_MAX},
      {{"-T", "-2147483648"}, -1, 0, INT32_MIN},
      {{"-T", "1", "-T", "2"}, -1, 0, 2},
  };
  for (const auto &c : cases) {
    reset();
    const auto r = parse(c.args);
    EXPECT_EQ(r.outcome, Outcome::Accepted) << r.output;
    EXPECT_EQ(Run_Options.Start_Address, c.start);
    EXPECT_EQ(Run_Options.Stack_Size, c.stack);
    EXPECT_EQ(Run_Options.Timeout_Seconds, c.timeout);
  }
}

// A value-taking option consumes the next argument even if it looks like an option or is empty.
// Here "-v" becomes the entry name and Verbose stays off. "-is_orvo" is eaten as the value of
// -local_node, so Is_Orvo stays false.
TEST_F(CommandLine, ValueTakingOptionsTakeTheNextArgumentWhatever_It_Is) {
  const auto r = parse({"-e", "-v", "-N", "", "-local_node", "-is_orvo"});
  EXPECT_EQ(r.outcome, Outcome::Accepted) << r.output;
  EXPECT_EQ(Run_Options.Entry_Name, "-v");
  EXPECT_FALSE(Run_Options.Verbose);
  ASSERT_TRUE(Daemon_Options::Target_Name.has_value());
  EXPECT_EQ(*Daemon_Options::Target_Name, "");
  EXPECT_FALSE(Config_Binding::Is_Orvo);
}

// "-T 2147483648" is one past INT32_MAX. "-S 123456789" needs 9 hex digits, more than 32 bits,
// while "000000010000" in the accepted cases shows that leading zeros don't count. An empty -e
// value shows as "-e " with a trailing space. The "requires option" refusals print no usage. Each
// -a starts a new list, and only the last one may hold at most ten values. The eleven-value
// refusal shows argument zero and the executable instead of an option.
TEST_F(CommandLine, RefusalsAndTheirTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::string no_entry =
      "target_runner: no main entry point supplied with -e option\n";
  const std::string eleven = "=> No more than 10 arguments allowed.\n" +
                             bad_option("/usr/bin/target_runner prog");
  const Case cases[] = {
      {{"-q"}, bad_option("-q")},
      {{"-h"}, bad_option("-h")},
      {{"-lv"}, bad_option("-lv")},
      {{"-vv"}, bad_option("-vv")},
      {{"-"}, bad_option("-")},
      {{"-T", "abc"}, bad_option("-T abc")},
      {{"-T", "2147483648"}, bad_option("-T 2147483648")},
      {{"-T", "1.5"}, bad_option("-T 1.5")},
      {{"-s", "0x100"}, bad_option("-s 0x100")},
      {{"-S", "123456789"}, bad_option("-S 123456789")},
      {{"-S", "-1"}, bad_option("-1")},
      // A value-taking option at the end shows itself.
      {{"-T"}, bad_option("-T")},
      {{"-v", "-s"}, bad_option("-s")},
      {{"-S"}, bad_option("-S")},
      {{"-f"}, bad_option("-f")},
      {{"-e"}, no_entry + bad_option("-e")},
      {{"-e", ""}, no_entry + bad_option("-e ")},
      {{"-N"}, "-N requires option\n"},
      {{"-cfg"}, "-cfg requires option\n"},
      {{"-local_node"}, "-local_node requires option\n"},
      {{"-number_of_nodes"}, "-number_of_nodes requires option\n"},
      // Program arguments.
      {{"prog", "-a"},
       "target_runner: no arguments supplied with -a option\n" +
           bad_option("-a")},
      {{"-help", "-a"},
       "target_runner: no arguments supplied with -a option\n" +
           bad_option("-a")},
      {{"-a", "x"}, bad_option("-a")},
      {{"prog", "-a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
       eleven},
      {{"prog", "-a", "1", "-a", "1", "2", "3", "4", "5", "6", "7", "8", "9",
        "10", "11"},
       eleven},
      {{"-f", "absent"}, "absent: no such file\n"},
  };
  // Each argument is bracketed so that empty ones are visible in a failure message.
  for (const auto &c : cases) {
    reset();
    std::string shown;
    for (const auto &a : c.args)
      shown += "[" + a + "]";
    const auto r = parse(c.args);
    EXPECT_EQ(r.output, c.output) << shown;
    EXPECT_EQ(r.outcome, Outcome::Refused) << shown;
  }
}

// Ten values is the accepted maximum. A second "-a" right after -a is taken as a value, and an
// empty string is a value too. The last case is accepted because its second list, "2" to "11",
// holds ten values. Next_Argument stays at 1, the index of "prog".
TEST_F(CommandLine, ProgramArgumentsAreAccepted) {
  const std::vector<std::vector<std::string>> lines = {
      {"prog", "-a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
      {"prog", "-a", "-a"},
      {"prog", "-a", "x", "-a", "y"},
      {"prog", "-a", ""},
      {"prog", "-a", "1", "-a", "2", "3", "4", "5", "6", "7", "8", "9", "10",
       "11"},
  };
  for (const auto &line : lines) {
    reset();
    const auto r = parse(line);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.outcome, Outcome::Accepted);
    EXPECT_EQ(Os_Run::Next_Argument, 1u);
  }
}

// The checks run in a fixed order, so "-l -n -x" reports only the first conflict. -f with -x
// counts as multiple executables even when the list is empty.
TEST_F(CommandLine, ConflictingOptionsAreRefusedFirstCheckFirst) {
  write_file("list", "");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"-l", "-n", "-x"},
       ": -l (load only) with -n (no load) doesn't make sense"},
      {{"-l", "-x"},
       ": -l (load only) not allowed with -x (start & quit) option"},
      {{"-l", "-s", "FFFFFFFF"},
       ": -l (load only) not allowed with -s (start address) option"},
      {{"-p", "-x", "a", "b"},
       ": profiling not allowed with -x (start & quit) option"},
      {{"-x", "a", "b"},
       ": multiple executables not allowed with -x (start & quit) option"},
      {{"-x", "prog", "-a", "y"},
       ": multiple executables not allowed with -x (start & quit) option"},
      {{"-x", "-f", "list"},
       ": multiple executables not allowed with -x (start & quit) option"},
      {{"-n", "a", "b"},
       ": multiple executables not allowed with -n (noload) option"},
  };
  for (const auto &c : cases) {
    reset();
    // The list is written again after each reset, because the "-x -f list" case needs it to exist.
    write_file("list", "");
    const auto r = parse(c.args);
    EXPECT_EQ(r.output, "target_runner" + c.message + "\n") << c.message;
    EXPECT_EQ(r.outcome, Outcome::Refused);
  }
  reset();
  // -x with -n is allowed as long as there is one executable.
  EXPECT_EQ(parse({"-x", "-n", "prog"}).outcome, Outcome::Accepted);
}

// -help ends parsing. -v before it takes effect. After it, the unknown "-q" is not refused and -l
// is not applied. The body is printed after the bare program name.
TEST_F(CommandLine, HelpAppliesWhatCameBeforeIt) {
  const auto r = parse({"-v", "-help", "-q", "-l", "-n"});
  EXPECT_EQ(r.output, "target_runner" + usage_body + "\n");
  EXPECT_EQ(r.outcome, Outcome::Help);
  EXPECT_TRUE(Run_Options.Verbose);
  EXPECT_FALSE(Run_Options.Load_Only);
}

TEST_F(CommandLine, ProgramNameIsArgumentZeroAfterItsLastSlash) {
  // Dots are part of the name: nothing after one is taken for a suffix.
  const std::pair<const char *, const char *> cases[] = {
      {"target_runner", "target_runner"},
      {"./bin/tr", "tr"},
      {"target_runner.v2", "target_runner.v2"},
      {"/opt/orvo/bin/tr.1.2", "tr.1.2"},
      {"bin/tr.", "tr."},
      {".tr", ".tr"},
      {"bin.d/tr", "tr"},
      {"bin/..", ".."},
      {"/odd/", ""},
  };
  // The second argument to parse is argument zero. Everything after its last slash is the name, so
  // "/odd/" yields an empty name and a message beginning ": bad option".
  for (const auto &[argument_0, name] : cases) {
    SCOPED_TRACE(argument_0);
    reset();
    const std::string shown(name);
    EXPECT_EQ(parse({"-q"}, argument_0).output,
              shown + ": bad option: -q\nusage: " + shown + usage_body + "\n");
    reset();
    EXPECT_EQ(parse({"-help"}, argument_0).output, shown + usage_body + "\n");
    EXPECT_EQ(Run_Options.Program_Name, shown);
  }
}

// The list file is checked while parsing: a second -f or a directory is refused. Names after "-f
// list" are accepted but are not used as executables.
TEST_F(CommandLine, ListFileOnceAndReadable) {
  write_file("list", "");
  std::filesystem::create_directory("folder");
  EXPECT_EQ(parse({"-f", "list", "-f", "list"}).output,
            "target_runner: -f may be given only once\n");
  reset();
  EXPECT_EQ(parse({"-f", "folder"}).output, "folder: cannot be read\n");
  reset();
  const auto r = parse({"-f", "list", "ignored"});
  EXPECT_EQ(r.outcome, Outcome::Accepted);
  EXPECT_EQ(Os_Run::List_File_Name, "list");
  EXPECT_TRUE(Run_Options.Several_Executables);
}

// AUTOMATIC_TRACE turns tracing on when it is set at all, even to an empty value. TRACE_FILENAME
// is used only when tracing is on and it is not empty; otherwise "LOG_FILE" is used. Spaces in the
// name are kept.
TEST_F(CommandLine, TracingFromTheEnvironment) {
  struct Case {
    const char *automatic, *file;
    bool requested;
    std::optional<std::string> file_name;
  };
  const Case cases[] = {
      {nullptr, nullptr, false, std::nullopt},
      {nullptr, "trace.log", false, std::nullopt},
      {"", nullptr, true, "LOG_FILE"},
      {"yes", "", true, "LOG_FILE"},
      {"1", " my trace ", true, " my trace "},
  };
  for (const auto &c : cases) {
    reset();
    if (c.automatic)
      ::setenv("AUTOMATIC_TRACE", c.automatic, 1);
    if (c.file)
      ::setenv("TRACE_FILENAME", c.file, 1);
    parse({});
    EXPECT_EQ(Run_Options.Auto_Trace, c.requested);
    EXPECT_EQ(Run_Options.Trace_File_Name, c.file_name);
  }
}

// VXTARGET names the target only when -N is absent. Here "-N sim" overrides "board".
TEST_F(CommandLine, TargetNameFromVxtargetUnlessGiven) {
  ::setenv("VXTARGET", "board", 1);
  parse({});
  EXPECT_EQ(Daemon_Options::Target_Name, "board");
  parse({"-N", "sim"});
  EXPECT_EQ(Daemon_Options::Target_Name, "sim");
}

// Accepted form: spaces, then one optional sign, then decimal digits with any leading zeros, then
// spaces. A tab, a second sign, a hex prefix, a decimal point or a value outside int32 all give no
// value.
TEST(DecimalValue, SignedThirtyTwoBitIntegers) {
  const std::pair<const char *, std::optional<int32_t>> cases[] = {
      {"5", 5},
      {"  42  ", 42},
      {"-5", -5},
      {"+7", 7},
      {"007", 7},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"99999999999", std::nullopt},
      {"-2147483649", std::nullopt},
      {"2147483647", INT32_MAX},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"00000000002147483647", INT32_MAX},
      {"  -0012  ", -12},
      {"-0", 0},
      {"+", std::nullopt},
      {"+-5", std::nullopt},
      {"-+5", std::nullopt},
      {"--5", std::nullopt},
      {"++5", std::nullopt},
      {"+ 5", std::nullopt},
      {"\t5", std::nullopt},
      {"5.0", std::nullopt},
  };
  for (const auto &[text, value] : cases)
    EXPECT_EQ(Os_Run::Decimal_Value(text), value) << '"' << text << '"';
}

} // namespace
} // namespace runner_test
