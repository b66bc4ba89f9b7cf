#pragma once
// The game's side of scripts: what the game binding module (GameScript.pkg)
// calls besides the entity classes' own methods, and the global script
// functions of the scene scripts.
//
//   - the entity script methods that read a template's value or a value's
//     name (bound with tolua_outside: the entity comes first);
//   - "vkt2_sumtest" and "vkt2_testGetEntityName" (test helpers, bound);
//   - "VKTHackedSetCounterText": a counter whose digits were tampered with
//     (bound; it needs a text element, which scripts get once the UI
//     classes are scriptable);
//   - the remote connector array's "SetOutIndexDisabled", whose script form
//     takes a further flag that changes nothing (the bit is always set);
//   - the rotating-shield tower's angle search: "vkt2_towerRotoShield_
//     ComputeMaxCoverAngle", "..._ComputeAttackAngles",
//     "..._ComputeMaxCoverAngleForTarget", and the test helper
//     "vkt2_testTableSum", entered into the globals when the module opens
//     (RegisterGameplayScriptFunctions), each checking its arguments first
//     ("#ferror in function '<name>'." on a mismatch).
//
// Angles are degrees in [0, 360) (fmod(angle + 3600, 360)); an attack angle
// is the direction from the tower to an attacker on the ground,
// atan2(dx, dz) x 57.29578 (0 along +z, 90 along +x). A coverage table says
// for the sectors 0, 1, ... of the given width from the shield's angle which
// ones the shield covers; a sector beyond the table counts as uncovered.
//
// Application thread only (the script host's).

#include <string>
#include <vector>

class Entity;
class VKTAmbientSoundEntity;
class VKTCheckpointEntity;
class VKTDamageSurfaceEntity;
class VKTHeroMarkerEntity;
class VKTObstacleMarkerEntity;
class VKTRemoteConnectorArrayEntity;
class VKTTowerMarkerEntity;
class UITextBase;
class VKTPathRendererEntity;
struct lua_State;

// --- entity script methods ----------------------------------------------------------------------
// The referenced template's name: with shortName the bare file name.
const char* VKTHeroMarkerGetHeroTemplateName(const VKTHeroMarkerEntity* marker, bool shortName);
unsigned int VKTHeroMarkerGetTeamIndex(const VKTHeroMarkerEntity* marker);
const char* VKTTowerMarkerGetTowerTemplateName(const VKTTowerMarkerEntity* marker, bool shortName);
// "Default", "Sand", "Concrete" or "Water".
const char* VKTTowerMarkerGetEmergenceEffectName(const VKTTowerMarkerEntity* marker);
const char* VKTObstacleMarkerGetObstacleTemplateName(const VKTObstacleMarkerEntity* marker, bool shortName);
const char* VKTDamageSurfaceGetEffectTemplate(const VKTDamageSurfaceEntity* surface);
const char* VKTAmbientSoundGetSoundEntryName(const VKTAmbientSoundEntity* sound);
bool VKTAmbientSoundIsActiveDuringGameplayPause(const VKTAmbientSoundEntity* sound);
// "Standard", "IgnoreHackers" or "IgnoreTowers".
const char* VKTCheckpointGetTowerAwarenessName(const VKTCheckpointEntity* checkpoint);

// The segment between two flags (nothing unless both are flags).
void VKTPathRendererAddGraphSegment(VKTPathRendererEntity* path, Entity* start, Entity* end, float offset,
                                    bool markStart, bool negateFirst, bool negateEnd);

// The scriptable profile's chain words (PCMacGamerProfile::GetChainWord,
// SetChainWord) under their script names; a null profile answers 0 / false.
class PCMacGamerProfile;
unsigned int PCMacGetLastUnlockedMissionNumericalId(PCMacGamerProfile* profile, unsigned int index);
bool PCMacSetLastUnlockedMissionNumericalId(PCMacGamerProfile* profile, unsigned int value, unsigned int index);
unsigned int PCMacGetLastFinishedMissionNumericalId(PCMacGamerProfile* profile, unsigned int index);
bool PCMacSetLastFinishedMissionNumericalId(PCMacGamerProfile* profile, unsigned int value, unsigned int index);
unsigned int PCMacGetLastPresentedMissionNumericalId(PCMacGamerProfile* profile, unsigned int index);
bool PCMacSetLastPresentedMissionNumericalId(PCMacGamerProfile* profile, unsigned int value, unsigned int index);

// The game profile's script class (QCVKTGamerProfile, base of the script
// class PCMacGamerProfile) is the desktop profile on the engine side.
using QCVKTGamerProfile = PCMacGamerProfile;

// The desktop delegate's profile list as scripts use it
// (game/delegates/PCMacGameDelegate.h): a log-in that tells the profile's
// script class "OnInit", and the logged-in profile under its own class.
class PCMacGameDelegate;
bool PCMacDelegateLogInProfile(PCMacGameDelegate* delegate, const char* name, int controller);
PCMacGamerProfile* PCMacDelegateGetLoggedInProfile(PCMacGameDelegate* delegate);

// Sets bit outIndex of the entry's disabled set; the flag is not read.
void VKTRemoteConnectorArraySetOutIndexDisabled(VKTRemoteConnectorArrayEntity* array, unsigned int entry,
                                                unsigned int outIndex, bool flag);

// --- the test helpers the module binds --------------------------------------------------------------
double vkt2_sumtest(double a, double b);
const char* vkt2_testGetEntityName(const Entity* entity);

// --- the hacked counter ----------------------------------------------------------------------------------
// The number in decimal; hacked, every '1' after the first character reads
// '0' (1211 shows "1200", 1 shows "1").
std::string FormatHackedCounter(int number, bool hacked);
// That text as the element's plain text; nothing for no element.
void VKTHackedSetCounterText(UITextBase* text, int number, bool hacked);

// --- the rotating shield ---------------------------------------------------------------------------------
double NormaliseShieldAngle(double degrees);
// The direction from the tower to the attacker on the ground, normalised.
double ComputeAttackAngle(const Entity& tower, const Entity& attacker);
// The shield angle covering the most attackers, nearest to the current
// angle among equals (the first candidate of equal scores wins); the
// current angle without attackers, covered sectors or a positive width.
double ComputeMaxCoverAngle(double current, const std::vector<double>& attackAngles, const std::vector<bool>& coverage,
                            double sectorWidth);

// The credits reader the script owns (collected with its value), and its
// text transfer (nothing without an element).
class UICreditsHelper;
struct Vector;
UICreditsHelper* CreditsHelperInstance();
void CreditsHelperTransferText(UICreditsHelper* reader, UITextBase* text, Vector* size);

// Enters the four functions above into the script globals.
void RegisterGameplayScriptFunctions(lua_State* L);
// The game binding module's opener for the script host: the generated
// module, then RegisterGameplayScriptFunctions.
int OpenGameScriptModule(lua_State* L);
