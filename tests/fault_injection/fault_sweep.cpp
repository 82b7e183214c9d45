/*
 * Lists the functions declared in the WTX header and reads the call logs of the simulated target
 * server, one call per line with the function name as the first word, into counts and into
 * single-call fault lines. Program_Faults builds on these: a clean run, whose log is copied by an
 * appended call-log directive, gives each function's call count. Sweep_Faults then fails the first
 * N calls, or only the k-th, in runs of their own. Sweep_Download_After_A_Failed_Trap_Removal
 * fails the trap removal and then each later download call in turn. Every run goes through the
 * derived class's Run, and every problem it reports becomes a test failure.
 */
#include "fault_sweep.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fault_sweep {

std::vector<std::string> Declared_Functions() {
  std::ifstream header(WTX_HEADER_PATH);
  std::string code, line;
  // Text after "//" on each line is dropped, so names inside line comments are not counted; block
  // comments are kept.
  while (std::getline(header, line))
    code += line.substr(0, line.find("//")) + "\n";
  // Matches an identifier starting with "wtx" and a capital letter, followed by "(" with optional
  // space between; each name is kept once, where it first appears.
  const std::regex declaration(R"(\b(wtx[A-Z][A-Za-z]*)\s*\()");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    if (name != "wtxErrExceptionFunc" &&
        std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  return names;
}

std::vector<std::string>
Undeclared_Functions(const std::map<std::string, int> &counts) {
  const std::vector<std::string> declared = Declared_Functions();
  std::vector<std::string> undeclared;
  // The map is ordered by name, so the undeclared names come out in alphabetical order.
  for (const auto &[function, calls] : counts)
    if (std::find(declared.begin(), declared.end(), function) == declared.end())
      undeclared.push_back(function);
  return undeclared;
}

std::string Call_Log_Directive(const std::string &file) {
  return "call-log-file \"" + file + "\"";
}

namespace {

// The functions called, in the order of the call log file.
std::vector<std::string> Called_Functions(const std::string &log_file) {
  std::ifstream log(log_file);
  std::vector<std::string> calls;
  // The function is the text before the first space; a line with no space is taken whole.
  for (std::string line; std::getline(log, line);)
    calls.push_back(line.substr(0, line.find(' ')));
  return calls;
}

} // namespace

std::map<std::string, int> Call_Counts(const std::string &log_file) {
  std::map<std::string, int> counts;
  for (const std::string &function : Called_Functions(log_file))
    ++counts[function];
  return counts;
}

// The first wtxToolAttach, then the first wtxErrHandlerRemove after it, then the first
// wtxObjModuleLoad after that, with a wtxResultFree that directly follows it. For calls attach, A,
// remove, A, load, the A after the removal has one earlier A since attach, so its line is
// "fail-call A 1 after 1".
std::vector<std::string>
Faults_After_The_Trap_Removal(const std::string &log_file) {
  const std::vector<std::string> calls = Called_Functions(log_file);
  const auto attach = std::find(calls.begin(), calls.end(), "wtxToolAttach");
  const auto removal = std::find(attach, calls.end(), "wtxErrHandlerRemove");
  // With no attach in the log, the search for the removal also starts at the end, so the result is
  // empty.
  if (removal == calls.end())
    return {};
  auto last = std::find(removal, calls.end(), "wtxObjModuleLoad");
  if (last == calls.end())
    return {};
  if (last + 1 != calls.end() && last[1] == "wtxResultFree")
    ++last;
  std::vector<std::string> faults;
  for (auto call = removal + 1; call <= last; ++call)
    faults.push_back("fail-call " + *call + " 1 after " +
                     std::to_string(std::count(attach, call, *call)));
  return faults;
}

std::string Write_File(const std::string &path,
                       const std::vector<std::string> &lines) {
  std::ofstream file(path);
  for (const std::string &line : lines)
    file << line << '\n';
  return path;
}

// ------------------------------------------------------- the sweep's ground --

std::string
Program_Faults::Run_Log(const std::vector<std::string> &description) {
  // The call-log directive goes last, after the lines of the description.
  const std::string log = directory.path() / "run.log";
  std::vector<std::string> logged = description;
  logged.push_back(Call_Log_Directive(log));
  Expect_Normal_Run(logged);
  return log;
}

std::string Program_Faults::Clean_Run_Log() { return Run_Log({}); }

std::map<std::string, int> Program_Faults::Clean_Run_Counts() {
  return Call_Counts(Clean_Run_Log());
}

void Program_Faults::Expect_Only_Declared_Calls() {
  const std::map<std::string, int> counts = Clean_Run_Counts();
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(Undeclared_Functions(counts), std::vector<std::string>{});
}

void Program_Faults::Expect_Normal_Run(
    const std::vector<std::string> &description) {
  const Run_Check check = Run(description);
  for (const std::string &problem : check.problems)
    ADD_FAILURE() << problem << "\n" << check.shown;
  EXPECT_TRUE(check.normal) << check.shown;
}

int Program_Faults::Calls_Under_Fault(const std::string &fault) {
  SCOPED_TRACE(fault);
  const std::filesystem::path log = directory.path() / "fault.log";
  std::filesystem::remove(log);
  const Run_Check check = Run({fault, Call_Log_Directive(log)});
  for (const std::string &problem : check.problems)
    ADD_FAILURE() << problem << "\n" << check.shown;
  // operator[] gives 0 for a function the run never called, and also when the log has no lines.
  return Call_Counts(log)[GetParam()];
}

void Program_Faults::Sweep_Faults() {
  const std::string &function = GetParam();
  const int calls = Clean_Run_Counts()[function];
  // GTEST_SKIP returns from this function, so no fault is tried.
  if (calls == 0)
    GTEST_SKIP() << "a clean run does not call " << function;
  const std::string fail = "fail-call " + function + " ";
  // The first N calls fail. A run that made no more calls than failed is
  // the run of every larger N too: the programs do the same under the same
  // answers.
  for (int n = 1; n <= calls; ++n)
    if (Calls_Under_Fault(fail + std::to_string(n)) <= n)
      break;
  // Only the k-th call fails.
  for (int k = 2; k <= calls; ++k)
    Calls_Under_Fault(fail + "1 after " + std::to_string(k - 1));
}

void Program_Faults::Sweep_Download_After_A_Failed_Trap_Removal(
    const std::vector<std::string> &before) {
  std::vector<std::string> description = before;
  // The removal fault goes after the given faults, and each fault from the log is appended after
  // it in turn, so every faulted run fails the same calls before.
  description.push_back("fail-call wtxErrHandlerRemove 1");
  // The calls are counted in a run that fails the same calls before: the
  // step cut short makes fewer of them.
  const std::vector<std::string> faults =
      Faults_After_The_Trap_Removal(Run_Log(description));
  ASSERT_FALSE(faults.empty()) << "the run downloads after its trap";
  for (const std::string &fault : faults) {
    SCOPED_TRACE(fault);
    std::vector<std::string> faulted = description;
    faulted.push_back(fault);
    const Run_Check check = Run(faulted);
    for (const std::string &problem : check.problems)
      ADD_FAILURE() << problem << "\n" << check.shown;
    // Each run must also answer the download, with a load or a refusal that says so.
    EXPECT_TRUE(check.download_answered) << check.shown;
  }
}

} // namespace fault_sweep
