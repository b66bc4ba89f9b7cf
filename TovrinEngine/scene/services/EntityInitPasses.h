#pragma once
// Initialisation passes: an entity whose template has an "Initialization pass
// count" of n receives its script event "OnInit" n times, with the pass
// numbers 0 .. n-1, and every entity of one run finishes pass k before any of
// them receives pass k+1, so that scripts referring to each other can set
// themselves up in stages.
//
// A run wraps a batch of initialisations (the end of a scene load, every
// creation in the running game):
//
//   const bool began = BeginInitPasses();
//   ... OnInitialized, the delegate's OnEntityInitialized (which enrols the
//       entity with AddEntityToInitPasses) ...
//   if (began) RunInitPasses();
//
// A creation during a run (from an "OnInit" script) joins it: the entity
// catches up to the current pass at once and gets the later passes with the
// others. An entity destroyed by a script drops out without stopping the run.
//
// The script layer delivers a pass (the "OnInit" call with the pass number
// as its one unsigned argument) through EntityInitPassScript; without one the
// passes are counted but nothing is called.
//
// Application thread only.

#include <cstdint>

class Entity;

class EntityInitPassScript {
public:
    virtual ~EntityInitPassScript() = default;
    // Calls the entity's script method "OnInit" with pass as its argument.
    virtual void CallOnInit(Entity* entity, uint32_t pass) = 0;
};

void SetEntityInitPassScript(EntityInitPassScript* script);

// --- the pass runner --------------------------------------------------------------------
// False while a run is going on; otherwise starts one (pass 0) and answers
// true: the caller must then call RunInitPasses.
bool BeginInitPasses();
// Enrols the entity (0 passes or a replica, Entity::IsReplica: nothing).
void AddEntityToInitPasses(Entity* entity);
// Delivers the passes to every enrolled entity and ends the run.
void RunInitPasses();
bool AreInitPassesRunning();
uint32_t GetCurrentInitPass();

// --- network script events -------------------------------------------------------------------
// The entity's script methods "OnNetInit" / "OnNetDestroy", without arguments.
void OnNetInit(Entity* entity);
void OnNetDestroy(Entity* entity);

// --- the post-load entity pass -----------------------------------------------------------------
// After a scene load (and after the Game's OnInit): as a multiplayer client,
// first destroys every entity whose template is not loaded client-side, last
// first; then, inside one init-pass run, gives every entity that is neither
// ENTITYFLAG_NOPOSTLOADINIT nor ENTITYFLAG_PARTOFCOMPOUND (its compound
// initialises it) nor a replica its OnInitialized and the Game's
// OnEntityInitialized.
void RunPostLoadEntityPass(bool multiplayerClient);
