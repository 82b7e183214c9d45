// simrun: runs one module on the simulated target by hand.
//
//   simrun [-N target] file.omf [args...]
//
// A name ending in ".zef" (longer than those four characters) stands for the
// module of the same name ending in ".omf", as for the programs' downloads.
//
// Attaches, loads the module, points the target's standard descriptors at a
// virtual channel, starts a task at __start with the arguments, relays the
// program's output to standard output and standard input lines to the
// program, and ends with the program's exit code.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wtx/wtx.h"

namespace {

constexpr int Usage_Status = 2;
constexpr int Failure_Status = 125;

struct Session {
  HWTX h = nullptr;

  [[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "simrun: %s: %s\n", what.c_str(), wtxErrMsgGet(h));
    std::exit(Failure_Status);
  }

  uint32_t symbol(const char *name) {
    WTX_SYM_FIND_DESC request{};
    request.searchKind = WTX_SYM_FIND_BY_NAME;
    request.name = name;
    WTX_SYMBOL *s = wtxSymFind(h, &request);
    if (!s) {
      std::fprintf(stderr, "simrun: no symbol %s on the target\n", name);
      std::exit(Failure_Status);
    }
    uint32_t value = s->value;
    wtxResultFree(h, s);
    return value;
  }

  uint32_t call(const char *routine, std::vector<uint32_t> args) {
    uint32_t result = 0;
    if (wtxDirectCall(h, symbol(routine), &result,
                      static_cast<uint32_t>(args.size()),
                      args.data()) != WTX_OK)
      fail(std::string("call of ") + routine);
    return result;
  }

  uint32_t text(const std::string &s) {
    uint32_t address = wtxMemAlloc(h, 0, static_cast<uint32_t>(s.size() + 1));
    if (address == 0)
      fail("wtxMemAlloc");
    if (wtxMemWrite(h, 0, s.c_str(), address,
                    static_cast<uint32_t>(s.size() + 1), 0) < 0)
      fail("wtxMemWrite");
    return address;
  }
};

// Whole lines of host input go to the channel; the end of input becomes the
// end-of-input byte.
void relay_input(Session &s, int32_t channel, bool &input_open) {
  if (!input_open)
    return;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0)
    return;
  char buffer[4096];
  ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    input_open = false;
    const char end_of_input = 0x04;
    wtxVioWrite(s.h, channel, &end_of_input, 1);
    return;
  }
  wtxVioWrite(s.h, channel, buffer, static_cast<uint32_t>(n));
}

// The n-th hexadecimal number after the event's name.
uint32_t event_number(const char *text, int n) {
  const char *p = std::strchr(text, ' ');
  for (int i = 0; p && i < n; ++i) {
    while (*p == ' ')
      ++p;
    uint32_t value =
        static_cast<uint32_t>(std::strtoul(p, const_cast<char **>(&p), 16));
    if (i == n - 1)
      return value;
  }
  return 0;
}

// "x.zef" becomes "x.omf"; other names are the module's own.
std::string module_file_name(const std::string &name) {
  const std::string image = ".zef";
  if (name.size() > image.size() && name.ends_with(image))
    return name.substr(0, name.size() - image.size()) + ".omf";
  return name;
}

} // namespace

int main(int argc, char **argv) {
  std::string target = "sim";
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-N") == 0) {
    target = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: simrun [-N target] file.omf [args...]\n");
    return Usage_Status;
  }
  Session s;
  if (wtxInitialize(&s.h) != WTX_OK)
    s.fail("wtxInitialize");
  if (wtxToolAttach(s.h, target.c_str(), "simrun") != WTX_OK)
    s.fail("wtxToolAttach");
  if (wtxTargetAttach(s.h) != WTX_OK)
    s.fail("wtxTargetAttach");
  if (wtxRegisterForEvent(s.h, ".*") != WTX_OK)
    s.fail("wtxRegisterForEvent");

  const std::string module_file = module_file_name(argv[first]);
  WTX_LD_M_FILE_DESC desc{};
  desc.filename = module_file.c_str();
  desc.loadFlag = 6;
  WTX_LD_M_RESULT *loaded = wtxObjModuleLoad(s.h, 0, &desc, 2);
  if (!loaded)
    s.fail("loading " + module_file);
  bool undefined = false;
  for (WTX_UNDEF_SYM *u = loaded->undefSyms; u; u = u->next) {
    std::fprintf(stderr, "simrun: undefined symbol %s\n",
                 u->name ? u->name : "?");
    undefined = true;
  }
  wtxResultFree(s.h, loaded);
  if (undefined)
    return Failure_Status;

  int32_t channel = wtxVioChanGet(s.h);
  if (channel < 0)
    s.fail("wtxVioChanGet");
  uint32_t fd =
      s.call("open", {s.text("/vio/" + std::to_string(channel)), 2, 0});
  if (fd == 0xFFFFFFFFu) {
    std::fprintf(stderr, "simrun: cannot open /vio/%d\n", channel);
    return Failure_Status;
  }
  for (uint32_t std_fd = 0; std_fd < 3; ++std_fd)
    s.call("ioGlobalStdSet", {std_fd, fd});

  std::vector<uint32_t> args;
  for (int i = first + 1; i < argc; ++i)
    args.push_back(s.text(argv[i]));
  WTX_CONTEXT_DESC task{};
  task.contextType = WTX_CONTEXT_TASK;
  task.name = "simrunTask";
  task.priority = 100;
  task.entry = s.symbol("__start");
  task.numArgs = static_cast<uint32_t>(args.size());
  task.args = args.data();
  uint32_t id = wtxContextCreate(s.h, &task);
  if (id == WTX_INVALID_CONTEXT_ID)
    s.fail("wtxContextCreate");
  WTX_CONTEXT context{WTX_CONTEXT_TASK, id, 0};
  if (wtxContextExitNotifyAdd(s.h, &context) != WTX_OK)
    s.fail("wtxContextExitNotifyAdd");
  if (wtxContextResume(s.h, &context) != WTX_OK)
    s.fail("wtxContextResume");

  bool input_open = true;
  for (;;) {
    relay_input(s, channel, input_open);
    WTX_EVENT_DESC *e = wtxEventGet(s.h);
    if (!e)
      s.fail("wtxEventGet");
    std::string text = e->event ? e->event : "";
    if (text.starts_with("VIO_WRITE")) {
      std::fwrite(e->addlData, 1, e->addlDataLen, stdout);
      std::fflush(stdout);
    } else if (text.starts_with("CTX_EXIT") &&
               event_number(text.c_str(), 2) == id) {
      uint32_t code = event_number(text.c_str(), 3);
      wtxResultFree(s.h, e);
      wtxTerminate(s.h);
      return static_cast<int>(code & 0xFF);
    } else if (!text.empty()) {
      std::fprintf(stderr, "simrun: event %s\n", text.c_str());
      if (text.starts_with("EXCEPTION") &&
          event_number(text.c_str(), 2) == id) {
        wtxResultFree(s.h, e);
        return Failure_Status;
      }
    }
    wtxResultFree(s.h, e);
  }
}
