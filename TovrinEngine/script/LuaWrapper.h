#pragma once
// LuaWrapper (gLuaWrapper; scripts see it as gLua): the engine's one script
// host. It owns the Lua 5.1 state, opens the libraries and the generated
// binding modules, publishes the engine singletons as globals, steps the
// incremental collector a little every frame, and reports script errors on
// the console with the script's file and line. Every operation does nothing
// (answers 0, false or null) while no state exists: the engine starts the
// state only when the game's delegate asks for scripting.
//
// Set-up (composition root, before Start): the binding modules to open, in
// order, and the engine globals to publish, in order. Start opens base (with
// coroutine), table, string, math and debug's traceback and getinfo; there is
// no io, os or package library, and neither dofile, loadfile nor newproxy
// (scripts load files through the engine's file system, ExecuteFile). Lua
// numbers are doubles. Chunks are always compiled from source: precompiled
// (binary) chunks are refused everywhere, as Lua 5.1 runs them unverified.
//
// Scripts are kept from the binding runtime: tolua keeps only its type query,
// and each global class table is a proxy that hides and guards the runtime's
// entries of the class (collector, setters, getters, live values) and its
// metatable. Every call into Lua runs protected and under an instruction
// budget (see "runaway scripts").
//
// Stack discipline of a call into scripts: a Begin form pushes the function,
// the caller pushes the arguments (Push...), then Call runs it; the results
// are left on the stack for the caller to read and Pop. A failed call leaves
// the stack as it was before the call began. The message handler of the
// engine's calls sits in the state's first stack slot for the state's
// lifetime (below everything the engine pushes, and not counted by GetTop).
//
// Application thread only.

#include "core/containers/DynArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct lua_State;
struct lua_Debug;
class Entity;

// Told the name and folder of every script file that ExecuteFile loads.
class ScriptFileCollector {
public:
    virtual ~ScriptFileCollector() = default;
    virtual void OnScriptFile(const char* scriptName, const char* folder) = 0;
};

// Status values of a failed load or call (Lua 5.1's).
enum LuaStatus : int {
    LUASTATUS_RUNTIME = 2,
    LUASTATUS_SYNTAX = 3,
    LUASTATUS_MEMORY = 4,
    LUASTATUS_HANDLER = 5,
    LUASTATUS_FILE = 6,
};

class LuaWrapper {
public:
    using BindingOpener = int (*)(lua_State*);
    using LinePrinter = void (*)(void* context, const char* line);

    static constexpr int kDefaultGCPause = 200;
    static constexpr int kDefaultGCStepMultiplier = 100;
    static constexpr int kDefaultGCStepSizeKB = 15;
    // Lua instructions one call from the engine into scripts may run (the
    // script functions it calls and the pattern matching it does included).
    static constexpr uint64_t kDefaultInstructionBudget = 10'000'000;
    // Lua instructions all calls into scripts between two collector steps
    // (one engine frame) may run together: a call that reschedules itself
    // cannot make every frame slow.
    static constexpr uint64_t kDefaultFrameInstructionBudget = 20'000'000;
    static constexpr int kInstructionsPerHook = 1000;
    // Lua instructions the engine's lookup of a script function may run (a
    // script's __index on its globals or classes).
    static constexpr uint64_t kLookupInstructionBudget = 1'000'000;
    // The most memory a state may hold unless set otherwise: far above what
    // the game's scripts use, far below what would starve the game.
    static constexpr size_t kDefaultMemoryLimit = size_t(256) << 20;

    LuaWrapper();
    ~LuaWrapper();
    LuaWrapper(const LuaWrapper&) = delete;
    LuaWrapper& operator=(const LuaWrapper&) = delete;

    // --- set-up (before Start) ----------------------------------------------------------------
    // Binding modules, opened in the order added; globals, set in the order
    // added (object pushed under its class; a null object gives nil).
    void AddBindingModule(BindingOpener open);
    void AddEngineGlobal(const char* globalName, const char* className, void* object);
    // Forgets the modules and globals added (the composition root's teardown).
    void ClearSetup();

    // --- the state --------------------------------------------------------------------------
    // Creates and prepares the state ("Initializing LUA wrapper...", "done.");
    // a running state is closed first. False when the state cannot be made.
    bool Start();
    // "Closing LUA wrapper", the state closed. Nothing without a state.
    void Close();
    bool IsRunning() const { return state_ != nullptr; }
    lua_State* GetState() const { return state_; }
    // One incremental collector step of GCStepSize kilobytes ("LuaGCTime",
    // "LuaGCMem"); with full, a complete cycle. Nothing without a state. The
    // step runs protected: an error raised by a script finalizer is
    // reported and the game goes on. The engine steps once per frame, which
    // starts the frame's instruction budget again.
    void Step(bool full = false);
    // The collector's settings; take effect at the next Start.
    void SetGCSettings(int pause, int stepMultiplier, int stepSizeKB);
    // The most memory the state may hold (kDefaultMemoryLimit unless set; 0:
    // no limit), counted for the state's own allocations and for the engine
    // records scripts make (new, copies, owned results). An allocation
    // beyond it fails as Lua's memory error ("not enough memory" in the
    // calling script); the state stays usable. Library functions that build
    // large results (string.rep, table.concat) refuse one beyond it before
    // building it.
    void SetMemoryLimit(size_t bytes) { memoryLimit_ = bytes; }
    size_t GetMemoryLimit() const { return memoryLimit_; }
    size_t GetMemoryInUse() const { return memoryInUse_; }
    // Whether bytes more fit under the limit (always outside script calls).
    bool FitsMemoryLimit(size_t bytes) const;
    // The engine records made for the script of state L (see ScriptBinding.h):
    // ChargeRecord adds bytes to the memory in use, false (nothing added)
    // when they do not fit even after a full collection; NoteRecord marks
    // the record as the script's and remembers its charge; CreditRecord gives
    // the charge back and forgets the record; IsRecord answers whether the
    // record is one noted and not yet credited.
    static bool ChargeRecord(lua_State* L, size_t bytes);
    static void NoteRecord(lua_State* L, const void* record, size_t bytes);
    static void CreditRecord(lua_State* L, const void* record);
    static bool IsRecord(lua_State* L, const void* record);
    // While held, the state's allocations are not refused for the limit
    // (still counted): the script value of an engine object that exists
    // already is always made, so the object is never lost between the two.
    class AllocationGrace {
    public:
        explicit AllocationGrace(lua_State* L);
        ~AllocationGrace();
        AllocationGrace(const AllocationGrace&) = delete;
        AllocationGrace& operator=(const AllocationGrace&) = delete;

    private:
        LuaWrapper* wrapper_;
    };

    // --- runaway scripts ------------------------------------------------------------------------
    // Every call from the engine into scripts runs under an instruction
    // budget (0: none). A call that runs beyond it ends as its script error
    // ("script stopped: it ran beyond its instruction budget"); a script's own
    // pcall cannot catch that error. The budget starts again with the next
    // call from the engine.
    void SetInstructionBudget(uint64_t instructions) { instructionBudget_ = instructions; }
    uint64_t GetInstructionBudget() const { return instructionBudget_; }
    // The budget of all calls of one frame (0: none); a call beyond it ends
    // as its script error ("script stopped: the frame ran beyond its
    // instruction budget"), and so does every later call of that frame.
    void SetFrameInstructionBudget(uint64_t instructions) { frameInstructionBudget_ = instructions; }
    uint64_t GetFrameInstructionBudget() const { return frameInstructionBudget_; }
    // The run is ending (any thread, also a signal handler): every running
    // and later script call stops with "script stopped: the run is ending".
    static void RequestInterrupt();
    static void ClearInterrupt();
    static bool IsInterruptRequested();
    // Inside a call from the engine: whether it must stop, and why.
    bool IsCallStopped() const;
    const char* StoppedCallMessage() const;
    // Charges count steps to the running call; raises its script error when
    // it must stop. The count hook and the pattern matcher call it.
    static void ChargeInstructions(lua_State* state, int count);
    static void OnInstructionHook(lua_State* state, lua_Debug* debug);

    // --- errors -------------------------------------------------------------------------------
    // Calls the function below the n arguments on top of the stack in
    // protected mode, with the global _ERRORMESSAGE as message handler when
    // it is a function at the time of the error (a call that succeeds reads
    // no global of its own). 1 on success (r results left), 0 on error
    // (reported, nothing left). Without a state: 1. The Begin forms and Call
    // below find the function for the caller.
    int PCall(const char* contextName, int argumentCount, int resultCount);
    // Logs a failed load or call: "LUA: error in '<context>'", the status
    // text, then the message (through _ERRORMESSAGE when askHandler and it
    // is a function). Removes the error value.
    void ReportError(const char* contextName, int status, bool askHandler);

    // --- running code -------------------------------------------------------------------------
    // Compiles and runs the text; 1 when it ran without error, else 0.
    int ExecuteString(const char* code);
    // Loads "<folder>/<scriptName>.lua" through the file system (null folder:
    // the name is the path) and runs it. The chunk is named by the file's
    // path, so errors read "common/scripts/Demo.lua:12: ...". A missing file
    // is logged only with reportMissing. 1 when the file ran without error.
    int ExecuteFile(const char* scriptName, const char* folder, bool reportMissing);
    void SetScriptFileCollector(ScriptFileCollector* collector) { collector_ = collector; }
    ScriptFileCollector* GetScriptFileCollector() const { return collector_; }

    // --- calling scripts ------------------------------------------------------------------------------
    // A call into a script in three steps: a Begin form pushes the function
    // (for a method, the function and then the object as self), the caller
    // pushes the arguments, then Call runs it:
    //     const LuaWrapper::PendingCall call = gLuaWrapper.BeginGlobalCall("OnScore");
    //     gLuaWrapper.PushInteger(score);
    //     gLuaWrapper.Call(call, 1, 0);
    // A form that finds no function pushes nothing and answers an empty call,
    // which Call does not run: it removes the arguments pushed and answers 0.
    class PendingCall {
    public:
        PendingCall() = default;
        explicit operator bool() const { return context_ != nullptr; }

    private:
        friend class LuaWrapper;
        PendingCall(const char* context, int selfCount) : context_(context), selfCount_(selfCount) {}
        const char* context_ = nullptr;  // names the call in its error report
        int selfCount_ = 0;              // 1 when the object was pushed as self
    };
    // The global function of that name (the globals' own entry; only a miss
    // is looked up through their metatable). Empty when it is not a function.
    PendingCall BeginGlobalCall(const char* function);
    // The method of the entity's script class (GetScriptClassName) with the
    // entity as self. Empty without the entity; unknown class or no such
    // function: logged, empty.
    PendingCall BeginMethodCall(Entity* entity, const char* method);
    // As BeginMethodCall, for a method a script class may leave out (the
    // engine's optional hooks): without one, empty and no line.
    PendingCall BeginOptionalMethodCall(Entity* entity, const char* method);
    // The method of the class given, with the object as self; unknown class or
    // no such function: logged, empty.
    PendingCall BeginClassMethodCall(void* object, const char* className, const char* method);
    // The function of that name in the class's table (the registry entry of
    // the class). Empty when the class or the function is missing.
    PendingCall BeginStaticCall(const char* className, const char* function);
    // Runs the call with the n arguments pushed since it began: 1 when it ran
    // without error (r results left), else 0 (reported, nothing left). An
    // empty call: the n arguments removed, 0.
    int Call(const PendingCall& call, int argumentCount, int resultCount);

    // --- the stack ----------------------------------------------------------------------------
    void PushBoolean(bool value);
    void PushInteger(int32_t value);
    void PushUnsigned(uint32_t value);
    void PushNumber(double value);
    // nil for a null text.
    void PushString(const char* text);
    // An entity under its script class (nil for null).
    void PushObject(Entity* entity);
    // An object under the class given (nil for null).
    void PushObjectAs(void* object, const char* className);
    // A plain pointer value without class (nil for null).
    void PushUserData(void* pointer);
    void Pop(int count);
    // The values on the stack (outside calls into scripts, the message
    // handler's slot is not counted: positions count from the first value
    // above it).
    int GetTop() const;
    bool ToBoolean(int position) const;
    // The numbers of the table at the position: entries 1, 2, ... up to the
    // first nil (a non-number gives 0). Valid until the next call.
    const DynArray<float>& GetNumberArray(int position);

    // --- objects scripts may hold ------------------------------------------------------------
    // The engine object is going away: every script value of it is emptied
    // (it reads as nil when passed on, and calling a method through it
    // raises a Lua error) and forgotten, so a later object at the same
    // address gets a fresh value. className: any class of the object's
    // hierarchy; ReleaseObject uses "Entity".
    void ReleaseObject(Entity* entity);
    void ReleaseObjectAs(void* object, const char* className);
    // Declares a script class on an engine class (RegisterClass of gLua),
    // unless the registry already has a class of that name. The base must be
    // an entity class or a class declared here before, and the new class
    // must not be the name of an engine class of another hierarchy: refused
    // with a line otherwise (false), as the engine would push its objects
    // under the script class.
    bool RegisterClass(const char* className, const char* baseClassName);
    // Publishes the object under the global name; nil for null.
    void SetGlobalObject(void* object, const char* className, const char* globalName);
    // The class an entity is pushed under: its script class when the state
    // knows it, else its template's entity class, else the nearest reflected
    // base class the state knows, else "Entity"; a script or template class
    // is taken only when it derives from that nearest reflected class.
    const char* ScriptClassOf(const Entity* entity) const;
    bool IsKnownClass(const char* className) const;
    // Whether the known class className is baseName or derives from it.
    bool IsClassDerivedFrom(const char* className, const char* baseName) const;

    // --- debugging ------------------------------------------------------------------------------
    // "Lua stack dump:" and the call stack of the current state.
    void DumpLuaStackToConsole();
    // One line per call level, then one per local ("\t(%d) %s - type %s - value %s").
    void DumpCallStack(lua_State* state, LinePrinter printer, void* context);

    // --- the state's hooks (Lua 5.1 contracts) ---------------------------------------------------
    // userData: the wrapper whose memory count and limit apply.
    static void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize);
    static int OnPanic(lua_State* state);
    // The message handler of the engine's calls: the script's _ERRORMESSAGE
    // (a global read raw when the call fails) runs unless the call is being
    // stopped.
    static int OnCallError(lua_State* state);

private:
    PendingCall BeginClassMethodCallReporting(void* object, const char* className, const char* method,
                                              bool reportMissing);
    // Whether the message handler sits in its stack slot and the stack is the
    // state's own (no call into scripts running): Lua resolves a handler's
    // position in the running function's frame.
    bool HasHandlerSlot() const;
    // A position the engine gives, as the state's stack index.
    int StackIndex(int position) const;
    // PCall made while scripts run (a script's call into the engine calling
    // back): the handler goes below the function for this call.
    int PCallWithHandlerBelow(const char* contextName, int argumentCount, int resultCount);
    // Reports the call that ended with status (the error value on top,
    // removed); 0.
    [[gnu::cold]] int ReportFailedCall(const char* contextName, int status);
    void OpenLibraries();
    void RegisterEngineGlobals();
    bool PushClassMetatable(const char* className) const;
    int LoadChunk(const char* buffer, size_t size, const char* chunkName);
    // Runs call (a lua_pcall or lua_cpcall) with the bookkeeping every
    // protected call into the state has: the protected depth kept, and for
    // the outermost call a fresh instruction budget, its count added to the
    // frame's at the end. depth: the protected calls running (PCall knows it
    // is 0).
    template <typename ProtectedCall>
    int RunProtected(int depth, ProtectedCall call);
    // The state's own thread runs its count hook at its next instruction
    // (which raises the stop error of the running call again).
    [[gnu::cold]] void StopAtNextInstruction();
    // lua_pcall and lua_cpcall under RunProtected (inline: the lookups and
    // the collector step keep them in their own code).
    inline int Protected(int argumentCount, int resultCount, int handlerIndex);
    inline int ProtectedC(int (*function)(lua_State*), void* argument);
    void PushRawGlobal(const char* name);
    // Pushes the name of a global function the engine calls, as a string the
    // state made when the name was first called (see CachedName).
    [[gnu::always_inline]] inline void PushFunctionName(const char* name);
    // Pushes table[key], looked up in a protected call; false (reported under
    // contextName, nothing pushed) when the lookup raised an error.
    bool PushIndexed(int tableIndex, const char* key, const char* contextName);

    // The names of the global functions the engine called lately, each kept
    // as a string in the registry: a call pushes the string the state made
    // once (found by the caller's text pointer, confirmed by its characters)
    // instead of measuring, hashing and interning the name again.
    struct CachedName {
        const char* text = nullptr;  // the registry string's characters; null: slot unused
        int ref = -2;                // LUA_NOREF: no registry entry yet
    };
    static constexpr int kCachedNameBits = 6;
    [[gnu::cold]] void PushNewFunctionName(CachedName& entry, const char* name);

    struct EngineGlobal {
        const char* globalName;
        const char* className;
        void* object;
    };

    lua_State* state_ = nullptr;
    int gcPause_ = kDefaultGCPause;
    int gcStepMultiplier_ = kDefaultGCStepMultiplier;
    int gcStepSizeKB_ = kDefaultGCStepSizeKB;
    size_t memoryLimit_ = kDefaultMemoryLimit;
    size_t memoryInUse_ = 0;
    std::unordered_map<const void*, size_t> records_;
    std::unordered_set<std::string> scriptClasses_;  // declared by RegisterClass
    int protectedDepth_ = 0;
    uint64_t instructionBudget_ = kDefaultInstructionBudget;
    uint64_t instructionsUsed_ = 0;
    uint64_t frameInstructionBudget_ = kDefaultFrameInstructionBudget;
    uint64_t frameInstructionsUsed_ = 0;  // by the calls that ended this frame
    bool stopRaised_ = false;             // the outermost call raised its stop error
    bool collecting_ = false;             // a collection of the engine's own runs
    int callHandlerRef_ = -2;             // LUA_NOREF: OnCallError's closure in the registry
    bool handlerSeen_ = false;            // the failed call found a script handler
    int graceDepth_ = 0;                  // AllocationGrace objects alive
    ScriptFileCollector* collector_ = nullptr;
    DynArray<BindingOpener> modules_;
    DynArray<EngineGlobal> globals_;
    DynArray<float> numbers_;
    CachedName cachedNames_[1 << kCachedNameBits];
};

extern LuaWrapper gLuaWrapper;
