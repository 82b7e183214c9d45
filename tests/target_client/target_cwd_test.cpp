// Pointing the target's default directory at the host's working directory,
// and the boot line's password field.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "client_fixture.h"
#include "host_name_services.h"

namespace {

using client_test::calls_named;
using client_test::Client_Test;
using Strings = std::vector<std::string>;

// The host's name and internet addresses as the host's name services give
// them; the fallback's texts depend on them.
struct Host {
  // True only when the host name resolved to an IPv4 entry; the tests that need the real host skip
  // otherwise.
  bool resolved = false;
  std::string name;
  std::string first_address;
  // The number of entries in h_addr_list; two or more bring the multiple-address warning.
  int addresses = 0;
};

// Each failing step returns the Host filled so far, with resolved left false.
Host this_host() {
  Host host;
  // 256 bytes are asked for in a 257-byte zeroed buffer, so the name stays NUL-terminated even if
  // gethostname truncates it.
  char name[257] = {};
  if (::gethostname(name, 256) != 0)
    return host;
  host.name = name;
  const hostent *entry = ::gethostbyname(name);
  // Only IPv4 results are used, because the first address is copied into an in_addr.
  if (entry == nullptr || entry->h_addrtype != AF_INET)
    return host;
  for (char **p = entry->h_addr_list; *p != nullptr; ++p)
    ++host.addresses;
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  // inet_ntoa returns a shared static buffer, so its text is copied into the string at once.
  host.first_address = inet_ntoa(address);
  host.resolved = true;
  return host;
}

// The warning printed when the host has more than one address.
std::string multiple_addresses_warning(const Host &host) {
  // An empty string for a single address lets callers concatenate the warning unconditionally.
  if (host.addresses < 2)
    return "";
  return "Orvo daemon: Warning! This host has multiple internet addresses.  "
         "Using the first one: " +
         host.first_address + "\n";
}

// Fixture for set_target_cwd. Each run clears the call log and captures output, so a case sees
// only its own calls and lines.
class Target_Cwd_Test : public Client_Test {
protected:
  // Runs set_target_cwd with its output captured; gives the output.
  std::string run(const char *path, int32_t expected_result = 0) {
    simtarget::clear_call_log();
    client_test::capture_output();
    EXPECT_EQ(expected_result, Vw_Target::set_target_cwd(path));
    return client_test::captured_output();
  }
  // The variable's presence alone turns on the cwd_debug lines; an empty value is enough. It stays
  // set for later cases until unset.
  void trace_on() { ::setenv("ORVO_CWD_DEBUG", "", 1); }
};

// A leading /tmp_vel or /tmp_mnt is dropped only when a slash follows it: "/tmp_vel/" becomes "/".
// Bare "/tmp_mnt", "/tmp_mntx/a" and a prefix that is not at the start are kept. Tracing is on,
// yet a success prints nothing.
TEST_F(Target_Cwd_Test, MountPrefixesAreDroppedAndASuccessPrintsNothing) {
  struct Case {
    const char *path;
    const char *given;
  };
  const Case cases[] = {
      {"/tmp_vel/src/app", "/src/app"},
      {"/tmp_mnt/home/x", "/home/x"},
      {"/tmp_mntx/a", "/tmp_mntx/a"},
      {"/tmp_mnt", "/tmp_mnt"},
      {"/tmp_vel/", "/"},
      {"src/tmp_mnt/a", "src/tmp_mnt/a"},
  };
  trace_on();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh attach per case starts each case with its own call list and default path.
    attach_afresh("");
    EXPECT_EQ("", run(c.path));
    EXPECT_EQ(Strings{"ioDefPathSet(\"" + std::string(c.given) + "\")"},
              simtarget::routine_calls());
    EXPECT_EQ(c.given, simtarget::default_path());
  }
}

// Without ioDefPathSet the step fails with -1 before any direct call is made.
TEST_F(Target_Cwd_Test, WithoutIoDefPathSetTheStepFails) {
  simtarget::apply_description("missing-routine ioDefPathSet");
  EXPECT_EQ("Orvo daemon: Error finding syscall ioDefPathSet\n",
            run("/src", -1));
  EXPECT_TRUE(calls_named("wtxDirectCall").empty());
}

// Every ioDefPathSet returns -1, so the whole fallback runs. After the plain path, it retries with
// "host:path", then calls hostAdd, creates the network device and retries once more; that last
// retry also fails, which gives the final warning. A failing hostAdd or netDevCreate does not stop
// the later steps.
TEST_F(Target_Cwd_Test, FallbackThroughTheHostsNetworkDevice) {
  const Host host = this_host();
  if (!host.resolved)
    GTEST_SKIP() << "the host's own name does not resolve here";
  // The mount prefix is dropped first: "/tmp_mnt/src" gives "/src" and the composed path
  // "<host>:/src".
  const std::string composed = host.name + ":/src";
  const std::string multiple = multiple_addresses_warning(host);
  const std::string final_warning = "Orvo daemon: Warning! ioDefPathSet(\"" +
                                    composed + "\") returned an error.\n";
  const std::string traced_start =
      "Orvo daemon: cwd_debug - ioDefPathSet(\"/src\") returned an error.\n"
      "Orvo daemon: cwd_debug - attempting ioDefPathSet(\"" +
      composed +
      "\")\n"
      "Orvo daemon: cwd_debug - ioDefPathSet returned an error.\n" +
      multiple + "Orvo daemon: cwd_debug - calling hostAdd(\"" + host.name +
      "\",\"" + host.first_address + "\")\n";
  const std::string traced_end =
      "Orvo daemon: cwd_debug - calling netDevCreate(\"" + host.name +
      ":\",\"" + host.name +
      "\",FTP)\n"
      "Orvo daemon: cwd_debug - attempting ioDefPathSet(\"" +
      composed + "\") again.\n" + final_warning;
  struct Case {
    bool trace;
    const char *boot_line;
    // A further directive: a routine of the fallback that fails.
    std::string failing;
    std::string output;
    // netDevCreate's third argument: 1 when the boot line has a pw= field, else 0. The traces name
    // these FTP and RSH.
    int protocol;
  };
  const Case cases[] = {
      {false, "host:/x h=1 u=me", "", multiple + final_warning, 0},
      {true, "host:/x h=1 pw=secret u=me", "", traced_start + traced_end, 1},
      // The device (the host's name and a colon) comes before the host.
      {false, "host:/x h=1 u=me", "routine-result netDevCreate -1",
       multiple + "Orvo daemon: Warning! netDevCreate(\"" + host.name +
           ":\",\"" + host.name + "\") returned an error.\n" + final_warning,
       0},
      {true, "host:/x h=1 pw=secret u=me", "routine-result hostAdd -1",
       traced_start + "Orvo daemon: cwd_debug - hostAdd failed.\n" + traced_end,
       1},
      // Without the trace a failed hostAdd says nothing.
      {false, "host:/x h=1 u=me", "routine-result hostAdd -1",
       multiple + final_warning, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.boot_line + (" " + c.failing));
    // The environment persists between cases, so the variable is set or cleared explicitly each
    // time.
    if (c.trace)
      trace_on();
    else
      ::unsetenv("ORVO_CWD_DEBUG");
    // The failing directive, when given, adds one more -1 result on top of ioDefPathSet's.
    simtarget::apply_description("routine-result ioDefPathSet -1\n"
                                 "boot-line \"" +
                                 std::string(c.boot_line) + "\"\n" + c.failing);
    EXPECT_EQ(c.output, run("/tmp_mnt/src"));
    // The same five routine calls in every case show that no failure cuts the fallback short.
    EXPECT_EQ(
        (Strings{"ioDefPathSet(\"/src\")", "ioDefPathSet(\"" + composed + "\")",
                 "hostAdd(\"" + host.name + "\",\"" + host.first_address +
                     "\")",
                 "netDevCreate(\"" + host.name + ":\",\"" + host.name + "\"," +
                     std::to_string(c.protocol) + ")",
                 "ioDefPathSet(\"" + composed + "\")"}),
        simtarget::routine_calls());
    // A fresh attach drops this case's directives before the next case applies its own.
    attach_afresh("");
  }
}

// The host's name and first internet address, as the host's name services
// give them, are what the fallback hands the target.
TEST_F(Target_Cwd_Test, TheHostsNameServicesGiveTheFallbacksNameAndAddress) {
  char name[257] = {};
  // The real host name is used because the fallback's lines and calls name it, while the stubbed
  // lookup supplies the address 10.1.2.3.
  ASSERT_EQ(0, ::gethostname(name, 256));
  const std::string host = name;
  const std::string composed = "ioDefPathSet(\"" + host + ":/src\")";
  const Strings fallback = {
      composed, "hostAdd(\"" + host + "\",\"10.1.2.3\")",
      "netDevCreate(\"" + host + ":\",\"" + host + "\",0)", composed};
  const std::string final_warning =
      "Orvo daemon: Warning! " + composed + " returned an error.\n";
  struct Case {
    const char *what;
    std::function<void()> arrange;
    std::string output;
    // The target's routines called after the first ioDefPathSet.
    Strings calls;
  };
  // A host name or lookup failure prints an error right after the first ioDefPathSet, so no
  // composed path is tried. With an answer, the full fallback runs, using the first address.
  const Case cases[] = {
      {"no host name",
       host_name_services::Fail_Next_Host_Name,
       "Orvo daemon: Error calling sysinfo to obtain host name\n",
       {}},
      {"a name that does not resolve",
       host_name_services::Fail_Next_Lookup,
       "Orvo daemon: Error calling gethostbyname(\"" + host + "\")\n",
       {}},
      {"one address",
       [] { host_name_services::Answer_Next_Lookup({"10.1.2.3"}); },
       final_warning, fallback},
      {"two addresses",
       [] {
         host_name_services::Answer_Next_Lookup({"10.1.2.3", "10.4.5.6"});
       },
       "Orvo daemon: Warning! This host has multiple internet addresses.  "
       "Using the first one: 10.1.2.3\n" +
           final_warning,
       fallback},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only ioDefPathSet fails; the fallback's other routines succeed.
    attach_afresh("routine-result ioDefPathSet -1");
    // The stub is arranged after the attach and just before the run, so the stubbed answer is the
    // one set_target_cwd sees.
    c.arrange();
    EXPECT_EQ(c.output, run("/src"));
    // Every expected list starts with the plain path's call, followed by the case's own calls.
    Strings calls = {"ioDefPathSet(\"/src\")"};
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(calls, simtarget::routine_calls());
  }
}

// "fail-call wtxDirectCall N" fails the first N direct calls. With 1, the composed retry succeeds
// at once. With 2, the composed try fails too, and the fallback's later retry succeeds. Either way
// the default path ends as the composed one.
TEST_F(Target_Cwd_Test, ALaterAttemptWithTheHostNameCanSucceed) {
  const Host host = this_host();
  if (!host.resolved)
    GTEST_SKIP() << "the host's own name does not resolve here";
  const std::string composed = host.name + ":/a";
  const std::string second_attempt =
      "Orvo daemon: cwd_debug - ioDefPathSet(\"/a\") returned an error.\n"
      "Orvo daemon: cwd_debug - attempting ioDefPathSet(\"" +
      composed + "\")\n";
  const std::string succeeded =
      "Orvo daemon: cwd_debug - ioDefPathSet succeeded.\n";
  struct Case {
    // How many direct calls fail first: the plain path's, then the
    // composed one's.
    int failing_calls;
    std::string output;
  };
  const Case cases[] = {
      {1, second_attempt + succeeded},
      {2, second_attempt +
              "Orvo daemon: cwd_debug - ioDefPathSet returned an error.\n" +
              multiple_addresses_warning(host) +
              "Orvo daemon: cwd_debug - calling hostAdd(\"" + host.name +
              "\",\"" + host.first_address +
              "\")\n"
              "Orvo daemon: cwd_debug - calling netDevCreate(\"" +
              host.name + ":\",\"" + host.name +
              "\",RSH)\n"
              "Orvo daemon: cwd_debug - attempting ioDefPathSet(\"" +
              composed + "\") again.\n" + succeeded},
  };
  trace_on();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failing_calls);
    attach_afresh("fail-call wtxDirectCall " + std::to_string(c.failing_calls));
    EXPECT_EQ(c.output, run("/a"));
    EXPECT_EQ(composed, simtarget::default_path());
  }
}

// A missing hostAdd stops after the two ioDefPathSet calls, and a missing netDevCreate stops one
// call later. Without sysBootLine or strlen the boot line cannot be read, so the protocol is 0
// despite "pw=x", and all five calls are made.
TEST_F(Target_Cwd_Test, MissingRoutinesOfTheFallbackAreNeverCalled) {
  const Host host = this_host();
  if (!host.resolved)
    GTEST_SKIP() << "the host's own name does not resolve here";
  const std::string multiple = multiple_addresses_warning(host);
  const std::string composed = host.name + ":/src";
  struct Case {
    const char *missing;
    std::string output;
    std::size_t routine_calls;
  };
  const Case cases[] = {
      {"hostAdd", multiple + "Orvo daemon: Error finding hostAdd symbol\n", 2},
      {"netDevCreate",
       multiple + "Orvo daemon: Error finding netDevCreate symbol\n", 3},
      // Without the boot line the protocol is 0 and the step goes on.
      {"sysBootLine",
       multiple + "Orvo daemon: Warning! ioDefPathSet(\"" + composed +
           "\") returned an error.\n",
       5},
      {"strlen",
       multiple + "Orvo daemon: Warning! ioDefPathSet(\"" + composed +
           "\") returned an error.\n",
       5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.missing);
    attach_afresh("routine-result ioDefPathSet -1\nboot-line \"a pw=x\"\n"
                  "missing-routine " +
                  std::string(c.missing));
    EXPECT_EQ(c.output, run("/src"));
    const Strings calls = simtarget::routine_calls();
    EXPECT_EQ(c.routine_calls, calls.size());
    if (c.routine_calls == 5) {
      // The fourth call is netDevCreate; its protocol shows the unreadable boot line was taken as
      // having no password.
      EXPECT_EQ("netDevCreate(\"" + host.name + ":\",\"" + host.name + "\",0)",
                calls[3]);
    }
  }
}

// pw= counts only at the very start or right after a space, and an empty value still counts. A
// tab, capitals, a missing '=' or appearing inside another field's value do not count; an empty
// boot line gives 0.
TEST_F(Target_Cwd_Test, PasswordFieldStartsTheBootLineOrFollowsABlank) {
  struct Case {
    const char *boot_line;
    int32_t has_password;
  };
  const Case cases[] = {
      {"sim(0,0)host:/boot h=10.0.0.1 u=target pw=secret", 1},
      {"pw=secret", 1},
      {"host:/boot pw= f=0x8", 1},
      {"host:/boot u=pw=x", 0},
      {"host:/boot\tpw=secret", 0},
      {"host:/boot PW=secret", 0},
      {"host:/boot pw secret", 0},
      {"host:/boot p w=x", 0},
      {"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.boot_line);
    simtarget::apply_description("boot-line \"" + std::string(c.boot_line) +
                                 "\"");
    EXPECT_EQ(c.has_password, Vw_Target::boot_line_has_password());
  }
}

// The pointer at sysBootLine (address 8192) is read as 4 bytes first. The text is then read as
// strlen plus one bytes: "abc pw=x" gives 9. A length of 100000 is capped so the read is 1025
// bytes, and -1 means no text read at all.
TEST_F(Target_Cwd_Test, BootLineAddressIsConvertedAndItsLengthCapped) {
  struct Case {
    const char *directive;
    std::string text_read; // the read of the text, "" for none
  };
  const Case cases[] = {
      // The pointer at sysBootLine is big-endian 0x00002100 (8448).
      {"boot-line \"abc pw=x\"", "wtxMemRead 0 8448 9 0"},
      // A length the target should never give is cut to 1024 characters.
      {"routine-result strlen 100000", "wtxMemRead 0 8448 1025 0"},
      {"routine-result strlen -1", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directive);
    simtarget::apply_description(c.directive);
    simtarget::clear_call_log();
    Vw_Target::boot_line_has_password();
    // This first 4-byte read happens in every case, even when strlen then fails.
    Strings expected = {"wtxMemRead 0 8192 4 0"};
    if (!c.text_read.empty())
      expected.push_back(c.text_read);
    EXPECT_EQ(expected, calls_named("wtxMemRead"));
  }
  simtarget::apply_description("routine-result strlen 3\n"
                               "boot-line \"abc pw=x\"");
  // The text read is as long as strlen says, not the whole boot line: a result of 3 gives "abc".
  EXPECT_EQ("abc", Vw_Target::read_boot_line());
}

} // namespace
