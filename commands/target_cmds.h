// TARGET_CMDS: one operation for each thing the program runner, the debugger
// request server and the data collectors ask of the target.
//
// Operations return a status word, 0 for success and -1 for failure, unless
// they say otherwise. They reach the target only through Vw_Binding and run
// on the main thread, except Interrupt_Target, which the user-interrupt
// thread and the runner's timer thread call and which makes no target-server
// call. Where a task argument of 0 is accepted it stands for Program_Task_Id.
// Memory contents and register images pass raw, in target byte order.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/project_error.h"
#include "common/shared_state.h"
#include "common/target_description.h"
#include "common/target_event.h"

// The failures of the target initialisation; the handshake reports them as
// status 1 to 4. Only TDM_FATAL_ERROR is raised in this system.
namespace Tdm_Except {
ORVO_ERROR_KIND(TDM_EXCEPT, HARDWARE_NOT_RESPONDING);
ORVO_ERROR_KIND(TDM_EXCEPT, TDM_NOT_RESPONDING);
ORVO_ERROR_KIND(TDM_EXCEPT, TDM_DOWNLOAD_FAILED);
ORVO_ERROR_KIND(TDM_EXCEPT, TDM_FATAL_ERROR);
} // namespace Tdm_Except

namespace Calendar {
ORVO_ERROR_KIND(CALENDAR, TIME_ERROR);
} // namespace Calendar

namespace Target_Cmds {

// Declared for the request server's handlers; no operation raises them.
ORVO_ERROR_KIND(TARGET_CMDS, ASYNCH_ACTIVITY);
ORVO_ERROR_KIND(TARGET_CMDS, BAD_EXECUTABLE_FILE);
ORVO_ERROR_KIND(TARGET_CMDS, INTERRUPT_DURING_LOAD);
ORVO_ERROR_KIND(TARGET_CMDS, UNKNOWN_EXECUTABLE_FILE);

// The 41 register words in Register_Name order, raw.
using Register_Block = std::array<uint32_t, Register_Block_Words>;
// Floating registers 0 to 31 as eight-byte images, then the 4-byte status
// word at byte 256.
constexpr std::size_t Float_Set_Bytes = 260;
using Float_Register_Set = std::array<uint8_t, Float_Set_Bytes>;

// The words a download hands back: 1, 0, 1, 1 on success; a failed
// download leaves them as they were.
struct Load_Words {
  int32_t Start_Word = 0;
  int32_t W2 = 0;
  int32_t W3 = 0;
  int32_t W4 = 0;
};

// Load addresses of a downloaded module, host byte order.
struct Reloc_Info {
  uint32_t Text = 0;
  uint32_t Data = 0;
  uint32_t Bss = 0;
  uint32_t Spare = 0;
  uint32_t Text_Size = 0;
};

// What an attach hands back: the task, 0, and the segment bases.
struct Attach_Words {
  int32_t Task = 0;
  uint32_t Reserved = 0;
  uint32_t Text = 0;
  uint32_t Data = 0;
  uint32_t Bss = 0;
};

// ------------------------------------------------ start-up and connection --

// Initialises the module at program start: Stepping, the load records, the
// program arguments, and the idle monitor thread. Makes no target call. A
// later call gives the module variables their start-up values again and
// keeps the monitor thread, disarmed.
void Start_Up();

// Fills the configuration record, then attaches to Daemon_Options'
// target name. Raises Tdm_Except::TDM_FATAL_ERROR on any failure.
void Initialize(Target_Configuration_Record &config);
void Quit();
// Uploads pending product data first (its exceptions pass), then detaches.
void Finish();
void Login();

// -------------------------------------------------- download and unload --

// "x.zef" (longer than 4 characters) becomes "x.omf"; ".omf" is appended to
// every other name ("x" gives "x.omf", ".zef" gives ".zef.omf").
std::string Object_File_Name(const std::string &name);
void File_Name_To_C(const std::string &name, int32_t &text, int32_t &data,
                    int32_t &bss);
void Paths_To_C(const std::string &name, int32_t &text, int32_t &data,
                int32_t &bss);
int32_t Download(const std::string &name, bool force, bool load,
                 Load_Words &words);
int32_t Get_Reloc_Info(const std::string &name, Reloc_Info &info);
int32_t Unload_File(const std::string &name);
int32_t Unload(const std::string &name);

// ---------------------------------------------- program start and console --

// count < 0 discards the stored arguments (text may be null). Otherwise
// text holds count NUL-terminated strings back to back inside its first
// field_length bytes; a text that does not, or more than 10 arguments in
// all, is refused with -1 and nothing stored.
int32_t Set_Program_Arguments(int32_t count, const char *text,
                              std::size_t field_length);
// Starts the program with the stored arguments; the entry name is taken only
// at the first start after a clear. The flag has no effect.
int32_t Start_Program(const std::string &entry_name, bool flag,
                      int32_t &task_id);
int32_t Get_Port_No(int32_t task, int32_t &port);
int32_t Connect_To_Socket(int32_t port, int32_t &socket);
int32_t Set_Io_Mode(int32_t word_a, int32_t word_b, int32_t task);
int32_t Io_Read(int32_t &handle, int32_t mode, int32_t &remaining,
                int32_t task);
int32_t Io_Write(int32_t task);
int32_t Io_Flush(int32_t task, int32_t &count);
// A NUL inside the text ends what is sent.
void Send_Input(const std::string &text);
void Stop_Program();

// ------------------------------------------------------------ run control --

// With pending given, a stop or exit of the program that the target server
// holds is taken first (Take_Pending_Event): it comes back there, status 0,
// and the program is not let run; the caller then closes the run window as
// after a refusal. Otherwise pending comes back empty.
int32_t Go(uint32_t pc, uint32_t extra_word,
           std::optional<Target_Event> *pending = nullptr);
int32_t Step(uint32_t address, uint32_t extra_word,
             std::optional<Target_Event> *pending = nullptr);
int32_t Wait_For_Event(Target_Event &event);
// The same wait, giving its caller a turn while the program goes on: once
// the turn has passed since the wait began and the target has brought only
// what the wait passes over (the program's output, events of no concern, a
// change of task), it comes back with Caller_Turn and an EVENT_NONE event,
// the program still running and nothing of its output held back. A pending
// interrupt is acted on before a turn is given.
constexpr int32_t Caller_Turn = 1;
int32_t Wait_For_Event(Target_Event &event, std::chrono::milliseconds turn);
void Control_C_From_User();
// What the target server holds for a program that has stopped, taken without
// letting it run: its console output is written on the way, and the first
// stop or exit of the program comes back completed as a wait completes it
// (its pc and instruction word; 0 where they cannot be read any more); the
// events behind it stay pending. None when nothing is pending or the target
// server gives no answer. Everything a program held by its run time sent
// is looked through, however slowly the target server answers; one that
// still sends (its run time could not hold it) only for the client's time
// limit (a later wait takes the rest).
std::optional<Target_Event> Take_Pending_Event();
// At a program's stop: everything it sent before the stop is taken as the
// client's stop takes it (its console output written in order, the rest
// dropped, for at most the client's time limit, said when it is reached).
void Relay_Pending_Output();
// Called from the user-interrupt thread and the runner's timer thread.
void Interrupt_Target();
int32_t Null_Request();
void Stop_Monitor();
// A run that ended without a stop (its wait failed): the monitor is
// disarmed and the interrupt request pending is dropped, acted on or not,
// so that the next run's Ctrl-C finds both as a fresh process would.
void Drop_Interrupt();

// An interrupt request stays pending until the program has been stopped for
// it. Clears Interrupt_Pending when the program has been stopped for the
// request it stands for; a request not acted on yet stays pending, for the
// next wait to act on. Go and Step forget first, so that a stop that was
// dealt with never turns a new request into "awaiting response".
void Forget_Answered_Interrupt();
// An interrupt request (a Ctrl-C, a timeout) that comes while a program is
// downloaded, or while Go or Step lets it run, is kept for it unarmed and
// acted on by the first wait. The runner's run window keeps requests from
// before an executable's download (for the first one, from the runner's
// start) until its run is over, also while the program is not running
// between a stop and its continue. Closing it ends a
// run, or a continue or step that the target refused: a request not acted
// on is dropped, so that nothing is left for the next run.
void Open_Run_Window();
void Close_Run_Window();

// ---------------------------------------- memory, registers, breakpoints --

// The most a memory read or write moves at once: the debugger's data area.
// A count above it, or a negative one, is refused with -1 and no target
// call; the buffer must hold count bytes.
constexpr int32_t Memory_Transfer_Limit = 496;
// The count comes back as given.
int32_t Read_Memory(uint32_t address, int32_t &count, void *buffer);
// A failure (a refused count included) prints its report line.
int32_t Write_Memory(uint32_t address, int32_t count, const void *buffer);
// How many bytes from the address upward (or from the byte below it
// downward) hold 0xEE, up to count; the fill byte is not used. Status 0.
int32_t Usage_Check(uint32_t address, int32_t &count, uint8_t fill_byte,
                    bool downward);
// The block is filled whatever the client gave (zeros where the target gave
// nothing).
int32_t Read_Registers(int32_t task, uint32_t ignored, Register_Block &block);
// Numbers 0 to 255 go to the client as they are; any other is refused with
// -1 and no target call.
int32_t Write_Register(int32_t task, int32_t number, uint32_t value);
int32_t Write_Registers(int32_t task, const Register_Block &block);
int32_t Read_Float_Registers(int32_t task, Float_Register_Set &set);
int32_t Write_Float_Register(int32_t task, int32_t number, uint32_t extra_word,
                             const std::array<uint8_t, 8> &value);
int32_t Write_Float_Registers(int32_t task, const Float_Register_Set &set);
// Host-order value of one register; status 0.
int32_t Read_Register(int32_t task, int32_t number, uint32_t &value);
int32_t Set_Breakpoint(uint32_t address, uint32_t &instruction);
int32_t Remove_Breakpoint(uint32_t address, uint32_t instruction);
int32_t Set_Data_Breakpoint(uint32_t address, uint32_t second, uint32_t third);
int32_t Remove_Data_Breakpoint();

// ------------------------------------------------------------------ tasks --

void Add_Task(int32_t task);
void Remove_Task(int32_t task);
void Set_Task_State(int32_t task, bool flag, int32_t word);
bool Task_Query(int32_t a, int32_t b);
int32_t Task_Suspend(int32_t task);
int32_t Task_Resume(int32_t task);
int32_t Attach(int32_t task, const std::string &file, Attach_Words &words);
int32_t Detach(int32_t task);
int32_t Get_Current_Task(int32_t hint);
int32_t Verify_Task(int32_t task);
// The name is cut to what a 496-byte reply field holds (495 and the NUL).
constexpr std::size_t Symbol_Name_Field = 496;
int32_t Get_Symbol_For_Value(uint32_t address,
                             std::array<char, Symbol_Name_Field> &name,
                             uint32_t &value, uint32_t &next);
void Free_Memory(uint32_t address);
std::string Compiler_Key();
int32_t Reloc_Info_Raw(const std::string &file, Reloc_Info &info);
bool File_Exists(const std::string &host_file);
// A host file's modification time as local calendar time. Raises
// Calendar::TIME_ERROR when the file's status cannot be read.
struct Calendar_Time {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  double Seconds = 0.0; // of the day
};
Calendar_Time File_Time(const std::string &host_file);

// --------------------------------------- symbols, passthru, unsupported --

int32_t Get_Symbol(const std::string &name, uint32_t &value);
// command holds the request's text up to and including its terminator.
int32_t Passthru(const std::string &command, int32_t &pass_kind, bool flag);
bool Msg_From_Target(int32_t &reason, std::array<char, 496> &text);
int32_t Read_Page_Reg(uint32_t a, uint32_t b, uint32_t c, uint32_t &value);
int32_t Fill_Target_Memory(uint32_t address, int32_t count, uint8_t byte);
int32_t Read_Task_Info(uint32_t a, uint32_t b, uint32_t c, void *buffer,
                       int32_t buffer_size, uint32_t &word);
int32_t Read_Target_Register(uint32_t a, uint32_t b, uint32_t &value);
void Test_Msg();
int32_t Call_Routine(const std::string &name, uint32_t a, uint32_t b);
int32_t Attach_Program(int32_t task, const std::string &file,
                       Attach_Words &words);
int32_t Program_Arguments(int32_t count, const char *text,
                          std::size_t field_length);
int32_t Profiled_Arguments(const std::string &text);
int32_t Get_Start_Address(uint32_t &address);

} // namespace Target_Cmds

namespace Interface_Identity {
// Composes "orvo.other_host.vw_ppc.brelix"; always 0.
int32_t Announce(int32_t reserved);
} // namespace Interface_Identity

namespace Step_Range {
void Set(uint32_t low, uint32_t high, bool step_over_calls);
uint32_t Low();
uint32_t High();
bool Step_Over_Calls();
bool Continue_Stepping(uint32_t pc, uint32_t instruction, int32_t mode);
} // namespace Step_Range

namespace Ppc_Insn {
bool Is_Call(uint32_t instruction);
} // namespace Ppc_Insn

namespace User_Interrupt {
// Blocks SIGINT in the calling thread, and so in the threads it starts from
// then on; a SIGINT then waits for a thread that lets it in (the handler's
// own) or ends with the process.
void Hold_Back();
// Makes sure the SIGINT handler is attached; idempotent.
void Initialize();
// Restores the handling SIGINT had before Initialize.
void Finalize();

enum class Wait_Outcome { READY, INTERRUPTED, FAILED };
// Waits until the descriptor has something to read or has reached its end
// (READY). A Ctrl-C that comes meanwhile, while the handler is attached,
// ends the wait (INTERRUPTED) and makes no interrupt request. FAILED when
// the wait itself could not be made (errno tells why).
Wait_Outcome Wait_Readable(int descriptor);
} // namespace User_Interrupt
