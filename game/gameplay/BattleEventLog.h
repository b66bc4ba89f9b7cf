#pragma once
// BattleEventLog: the battle told from outside, one line per gameplay event,
// so that a run can be checked and compared without looking inside it
// (tessary --event-log FILE; tests read it from memory). Each line is
//
//   <step> <event> <fields...>
//
// where step is the number of logic steps the unit factory has run since
// the log was opened or the factory was last reset (UnitFactory::Update
// counts them), and the events are:
//
//   created   <object> <type name> hp=<hp> at=<x>,<y>,<z>   (a tower at its first step or emergence)
//   target    <tower> <target>                 a tower chose a new target
//   lost      <tower>                          a tower let its target go
//   fired     <tower> <target>                 a tower's shot started
//   hit       <attacker> <target> damage=<d> hp=<hp before the hit>
//   destroyed <object> by=<attacker or ->
//   reward    <object> resources=<n> score=<s> total=<session resources>
//   drop      type=<pickup type> at=<x>,<y>,<z>
//
// Objects are named by their game name (a tower's "Name", a decoy's name);
// numbers have a fixed precision, so runs with the same seed and input give
// identical logs. Nothing is written while the log is closed.
//
// Application thread only.

#include <cstdint>
#include <cstdio>
#include <string>

struct Vector;

class BattleEventLog {
public:
    BattleEventLog() = default;
    ~BattleEventLog();
    BattleEventLog(const BattleEventLog&) = delete;
    BattleEventLog& operator=(const BattleEventLog&) = delete;

    // Writes to a regular file (emptied first; made when missing); false,
    // with an error line and the reason in *reason, when it cannot be opened
    // or is no regular file (a folder, a device or a FIFO is never written
    // to, nor waited on). The step count restarts.
    bool OpenFile(const char* path, std::string* reason = nullptr);
    // Appends to a string the caller keeps (tests).
    void OpenMemory(std::string* sink);
    // Closes the file (a failed close counts as a lost line).
    void Close();
    bool IsOpen() const { return file_ || memory_; }
    // Lines the file could not take since it was opened (a full disk, a file
    // size limit), and the first failure's errno; after a failure the file
    // gets no more lines.
    uint32_t GetLostLines() const { return lostLines_; }
    int GetWriteError() const { return writeError_; }

    // The unit factory: a logic step begins / the battle restarts.
    void BeginStep() { ++step_; }
    void ResetSteps() { step_ = 0; }
    uint32_t GetStep() const { return step_; }

    // One event line (format as printf, without the step and the newline).
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // "x,y,z" with one decimal.
    static std::string FormatPosition(const Vector& position);

private:
    void LoseLine();

    FILE* file_ = nullptr;
    std::string* memory_ = nullptr;
    uint32_t step_ = 0;
    bool failed_ = false;
    uint32_t lostLines_ = 0;
    int writeError_ = 0;
};

extern BattleEventLog gBattleEventLog;
