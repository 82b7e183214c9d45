// The target-server tool interface, as the target-server client uses it.
//
// This header is the one seam between the host programs and the target
// server. In this tree it is implemented by the in-process simulated target
// server (simtarget/); a site with a real target server links its client
// library in its place. Nothing simulator-specific is declared here.
//
// Conventions:
// - Every call takes the connection handle first.
// - Status results: WTX_OK (0) for success, WTX_ERROR (-1) for failure.
// - Record-giving calls return a null pointer on failure. Records returned by
//   wtxSymFind, wtxEventGet, wtxObjModuleInfoGet, wtxObjModuleLoad and
//   wtxTsInfoGet belong to the library and are given back with wtxResultFree.
// - Target addresses, task ids and counts are 32-bit; host texts and tables
//   are native pointers.
// - A failing call records an error code (wtxErrGet) and its text
//   (wtxErrMsgGet). While an error handler is installed (wtxErrHandlerAdd),
//   a failing call also calls the handler; the handler wtxErrExceptionFunc
//   throws WtxErrException, so control returns to the code that installed it
//   at its catch clause. A symbol that is not found and a target routine that
//   returns -1 are results, not failures: they call no handler.
#pragma once

#include <cstdint>

using STATUS = int32_t;
constexpr STATUS WTX_OK = 0;
constexpr STATUS WTX_ERROR = -1;

using TGT_ADDR_T = uint32_t;
using WTX_ERROR_T = uint32_t;

// Opaque connection handle.
struct wtx_connection;
using HWTX = wtx_connection *;

// ---------------------------------------------------------------- errors --

// Error codes this interface defines. Others may be added by the library.
enum : WTX_ERROR_T {
  WTX_ERR_NONE = 0,
  WTX_ERR_NOT_CONNECTED = 0x10001,  // handle not attached / terminated
  WTX_ERR_TARGET_UNKNOWN = 0x10002, // no target of that name
  WTX_ERR_INVALID_ARGUMENT = 0x10003,
  WTX_ERR_MEMORY_ACCESS = 0x10004,   // address outside mapped memory
  WTX_ERR_NO_MEMORY = 0x10005,       // target heap exhausted
  WTX_ERR_OBJ_LOAD_FAILED = 0x10006, // module file unreadable or refused
  WTX_ERR_OBJ_UNKNOWN = 0x10007,     // no module with that id
  WTX_ERR_CONTEXT_UNKNOWN = 0x10008, // no task with that id
  WTX_ERR_CALL_FAILED = 0x10009,     // direct call could not complete
  WTX_ERR_EVENTPOINT_UNKNOWN = 0x1000A,
  WTX_ERR_NO_HW_BREAKPOINT = 0x1000B, // no data breakpoint on this CPU
  WTX_ERR_VIO_CHANNEL = 0x1000C,      // bad or exhausted virtual channel
  WTX_ERR_NO_EVENT_SERVICE = 0x1000D, // event request could not be served
  // A continue of a task that no breakpoint or step stopped.
  WTX_ERR_CONTEXT_NOT_STOPPED = 0x100CD,
};

// The handler type: called with the handle, the client data given at
// installation and the error code (as a pointer-sized value).
using WTX_HANDLER_FUNC = bool (*)(HWTX, void *clientData, void *callData);
using WTX_HANDLER_T = int32_t;

// Thrown by wtxErrExceptionFunc from inside a failing call.
struct WtxErrException {
  WTX_ERROR_T errorCode;
  void *clientData;
};

STATUS wtxErrClear(HWTX hWtx);
WTX_ERROR_T wtxErrGet(HWTX hWtx);
const char *wtxErrMsgGet(HWTX hWtx);
// Installs a handler; gives its id, or 0 on failure.
WTX_HANDLER_T wtxErrHandlerAdd(HWTX hWtx, WTX_HANDLER_FUNC func,
                               void *clientData);
STATUS wtxErrHandlerRemove(HWTX hWtx, WTX_HANDLER_T handlerId);
// The handler that turns a failing call into a WtxErrException.
bool wtxErrExceptionFunc(HWTX hWtx, void *clientData, void *callData);

// ------------------------------------------------------------ connection --

// Target-server information record.
struct WTX_TS_INFO {
  const char *targetName;    // word 0
  const char *serverName;    // word 1
  const char *serverVersion; // word 2
  uint32_t cpuType;          // word 3
  uint32_t byteOrder;        // word 4: 4321 big-endian, 1234 little-endian
  uint32_t memBase;          // word 5
  uint32_t memSize;          // word 6
  uint32_t bootLineAddr;     // word 7: address of the boot line text
  uint32_t targetConfig;     // word 8: configuration word of the target
  uint32_t agentVersion;     // word 9
};

STATUS wtxInitialize(HWTX *phWtx);
STATUS wtxTerminate(HWTX hWtx);
STATUS wtxToolAttach(HWTX hWtx, const char *targetName, const char *toolName);
STATUS wtxToolDetach(HWTX hWtx);
STATUS wtxTargetAttach(HWTX hWtx);
// Registers for the events whose text matches the pattern (".*": all).
STATUS wtxRegisterForEvent(HWTX hWtx, const char *regExp);
// Time-out of every later request, in milliseconds.
STATUS wtxTimeoutSet(HWTX hWtx, uint32_t msec);
// The target's CPU type number; -1 on failure.
int32_t wtxTargetCpuTypeGet(HWTX hWtx);
WTX_TS_INFO *wtxTsInfoGet(HWTX hWtx);
STATUS wtxResultFree(HWTX hWtx, void *pResult);

// ---------------------------------------------------------------- memory --

// Gives the target address of a new block (size 0 allowed), 0 on failure.
TGT_ADDR_T wtxMemAlloc(HWTX hWtx, uint32_t reserved, uint32_t numBytes);
// Give the number of bytes moved, or -1 on failure.
int32_t wtxMemRead(HWTX hWtx, uint32_t reserved, TGT_ADDR_T fromAddr,
                   void *toBuffer, uint32_t numBytes, uint32_t flags);
int32_t wtxMemWrite(HWTX hWtx, uint32_t reserved, const void *fromBuffer,
                    TGT_ADDR_T toAddr, uint32_t numBytes, uint32_t flags);

// --------------------------------------------------------------- symbols --

enum : uint32_t {
  WTX_SYM_FIND_BY_VALUE = 4, // the symbol at or nearest below the value
  WTX_SYM_FIND_BY_NAME = 10, // the symbol of exactly that name
};

// Symbol request: nine words.
struct WTX_SYM_FIND_DESC {
  uint32_t searchKind;  // word 0
  uint32_t reserved1;   // word 1: 0
  const char *name;     // word 2: the name (by name), null (by value)
  TGT_ADDR_T value;     // word 3: the value (by value), 0 (by name)
  uint32_t reserved[5]; // words 4 to 8: 0
};

// Symbol result.
struct WTX_SYMBOL {
  uint32_t status;        // word 0
  uint32_t symTblId;      // word 1
  const char *name;       // word 2: the symbol's name
  uint32_t type;          // word 3
  TGT_ADDR_T value;       // word 4: the symbol's value
  const char *moduleName; // word 5: defining module, "" for the target's own
};

// Gives the symbol, or null when there is none.
WTX_SYMBOL *wtxSymFind(HWTX hWtx, const WTX_SYM_FIND_DESC *request);

// ------------------------------------------------------ target routines --

// Calls the target routine at entry with argCount arguments; its result
// lands in *pRetVal. Gives a status.
STATUS wtxDirectCall(HWTX hWtx, TGT_ADDR_T entry, uint32_t *pRetVal,
                     uint32_t argCount, const uint32_t *args);

// --------------------------------------------------------- object modules --

// Object load descriptor: seven words.
struct WTX_LD_M_FILE_DESC {
  const char *filename; // word 0: host path of the object file
  uint32_t moduleId;    // word 1
  uint32_t loadFlag;    // word 2: the client passes 6
  uint32_t nSections;   // word 3
  uint32_t reserved4;   // word 4
  uint32_t reserved5;   // word 5
  uint32_t reserved6;   // word 6
};

enum : uint32_t {
  WTX_SECTION_SKIPPED = 1,
  WTX_SECTION_TEXT = 2,
  WTX_SECTION_DATA = 3,
  WTX_SECTION_BSS = 4,
};

// A section of a load result: eight words.
struct WTX_LD_SECTION {
  uint32_t flags;     // word 0
  uint32_t sectionId; // word 1
  uint32_t kind;      // word 2: WTX_SECTION_*
  uint32_t reserved3; // word 3
  TGT_ADDR_T address; // word 4: start address on the target
  uint32_t length;    // word 5
  uint32_t reserved6; // word 6
  uint32_t reserved7; // word 7
};

// A node of the undefined-symbol list.
struct WTX_UNDEF_SYM {
  uint32_t reserved0;  // word 0
  uint32_t reserved1;  // word 1
  const char *name;    // the symbol's name; null for a node without one
  WTX_UNDEF_SYM *next; // the following node; null ends the list
};

// Load result.
struct WTX_LD_M_RESULT {
  const char *moduleName; // word 0
  uint32_t moduleId;      // word 1
  uint32_t loadFlag;      // words 2 to 7
  uint32_t reserved3;
  uint32_t reserved4;
  uint32_t reserved5;
  uint32_t reserved6;
  uint32_t reserved7;
  uint32_t nSections;       // word 8
  WTX_LD_SECTION *sections; // word 9
  WTX_UNDEF_SYM *undefSyms; // word 10: null when every symbol resolved
};

enum : uint32_t {
  WTX_SEGMENT_TEXT = 2,
  WTX_SEGMENT_DATA = 4,
  WTX_SEGMENT_BSS = 8,
};

// A segment of the module information: four words.
struct WTX_SEGMENT {
  uint32_t type; // WTX_SEGMENT_*
  TGT_ADDR_T address;
  uint32_t length;
  uint32_t reserved;
};

// Module information.
struct WTX_MODULE_INFO {
  uint32_t moduleId;      // word 0
  const char *moduleName; // word 1
  uint32_t format;        // words 2 to 12
  uint32_t group;
  uint32_t loadFlag;
  uint32_t reserved5;
  uint32_t reserved6;
  uint32_t reserved7;
  uint32_t reserved8;
  uint32_t reserved9;
  uint32_t reserved10;
  uint32_t reserved11;
  uint32_t reserved12;
  uint32_t nSegments;    // word 13
  WTX_SEGMENT *segments; // word 14
};

// Gives the load result, or null when the module could not be loaded.
WTX_LD_M_RESULT *wtxObjModuleLoad(HWTX hWtx, uint32_t reserved,
                                  const WTX_LD_M_FILE_DESC *desc,
                                  uint32_t loadFlag);
// Gives the id of the module of that name, -1 when there is none.
int32_t wtxObjModuleFindId(HWTX hWtx, uint32_t reserved, const char *name);
WTX_MODULE_INFO *wtxObjModuleInfoGet(HWTX hWtx, uint32_t reserved,
                                     uint32_t moduleId);
STATUS wtxObjModuleUnload(HWTX hWtx, uint32_t reserved1, uint32_t reserved2,
                          uint32_t moduleId);

// -------------------------------------------------------------- contexts --

enum : uint32_t {
  WTX_CONTEXT_TASK = 3,     // one task: contextId is its task id
  WTX_CONTEXT_ANY_TASK = 4, // every task: contextId 0
};

// Context record: three words.
struct WTX_CONTEXT {
  uint32_t contextType;
  uint32_t contextId;
  uint32_t contextSubId; // 0
};

// Context-creation descriptor: sixteen words.
struct WTX_CONTEXT_DESC {
  uint32_t contextType; // word 0: WTX_CONTEXT_TASK
  uint32_t returnType;  // word 1
  uint32_t reserved2;   // word 2
  const char *name;     // word 3: task name
  uint32_t priority;    // word 4
  uint32_t options;     // word 5
  TGT_ADDR_T stackBase; // word 6: 0 lets the target choose
  uint32_t stackSize;   // word 7: 0 lets the target choose
  TGT_ADDR_T entry;     // word 8: entry address
  uint32_t reserved9;   // word 9
  uint32_t reserved10;  // word 10
  uint32_t reserved11;  // word 11
  uint32_t numArgs;     // word 12
  const uint32_t *args; // word 13: numArgs argument words
  uint32_t reserved14;  // word 14
  uint32_t reserved15;  // word 15
};

constexpr uint32_t WTX_INVALID_CONTEXT_ID = 0xFFFFFFFFu;

// Gives the new task's id, WTX_INVALID_CONTEXT_ID on failure.
uint32_t wtxContextCreate(HWTX hWtx, const WTX_CONTEXT_DESC *desc);
// Asks for a CTX_EXIT event when the context ends.
STATUS wtxContextExitNotifyAdd(HWTX hWtx, const WTX_CONTEXT *context);
// Continues a task stopped by a breakpoint or a step; fails with
// WTX_ERR_CONTEXT_NOT_STOPPED for any other task.
STATUS wtxContextCont(HWTX hWtx, const WTX_CONTEXT *context);
STATUS wtxContextResume(HWTX hWtx, const WTX_CONTEXT *context);
STATUS wtxContextSuspend(HWTX hWtx, const WTX_CONTEXT *context);
// Steps one instruction (a range of 0, 0) and stops with TEXT_ACCESS.
STATUS wtxContextStep(HWTX hWtx, const WTX_CONTEXT *context,
                      TGT_ADDR_T stepStart, TGT_ADDR_T stepEnd);
// Runs the routine described in a new task; gives the task id, or
// WTX_INVALID_CONTEXT_ID on failure.
uint32_t wtxFuncCall(HWTX hWtx, const WTX_CONTEXT_DESC *desc);

// ------------------------------------------------------------- registers --

enum : uint32_t {
  WTX_REG_SET_IU = 0,  // general set: 39 words, 156 bytes
  WTX_REG_SET_FPU = 1, // floating set: 264 bytes
};

// Registers move as bytes in target byte order.
STATUS wtxRegsGet(HWTX hWtx, const WTX_CONTEXT *context, uint32_t regSetType,
                  uint32_t offset, uint32_t numBytes, void *regMemory);
STATUS wtxRegsSet(HWTX hWtx, const WTX_CONTEXT *context, uint32_t regSetType,
                  uint32_t offset, uint32_t numBytes, const void *regMemory);

// ----------------------------------------------------------- eventpoints --

// Give an eventpoint id, or -1 on failure.
int32_t wtxBreakpointAdd(HWTX hWtx, const WTX_CONTEXT *context,
                         TGT_ADDR_T address);
int32_t wtxHwBreakpointAdd(HWTX hWtx, const WTX_CONTEXT *context,
                           TGT_ADDR_T address, uint32_t type);
STATUS wtxEventpointDelete(HWTX hWtx, uint32_t eventpointId);

// ---------------------------------------------------------------- events --

// An event: its text (the event name, then hexadecimal numbers separated by
// blanks; "" when no event is pending) and its additional data.
struct WTX_EVENT_DESC {
  const char *event;       // word 0
  uint32_t addlDataLen;    // word 1
  const uint8_t *addlData; // word 2
};

// Gives the next event, or null when the request could not be served.
WTX_EVENT_DESC *wtxEventGet(HWTX hWtx);

// ---------------------------------------------------- virtual I/O channels --

// Gives a free channel number, or -1.
int32_t wtxVioChanGet(HWTX hWtx);
STATUS wtxVioChanRelease(HWTX hWtx, int32_t channel);
// Queues input for the channel; gives the number of bytes taken, or -1.
int32_t wtxVioWrite(HWTX hWtx, int32_t channel, const void *data,
                    uint32_t numBytes);
