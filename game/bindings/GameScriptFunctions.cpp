/*
 * Gives Lua scripts native helpers: accessors over markers, profiles and the game delegate, and
 * hand-written Lua C functions that work out where a tower's rotating shield should turn. The C
 * functions check the Lua stack, turn tables into vectors, hand plain numbers to
 * ComputeMaxCoverAngle and push the answer back. Shield angles are in degrees, and
 * NormaliseShieldAngle brings them into one range before they are compared. The getters answer a
 * null object with null, zero or false. OpenGameScriptModule must run on a Lua state before
 * scripts can call the four globals it registers.
 */
#include "game/bindings/GameScriptFunctions.h"

#include "game/menus/CreditsText.h"

#include "game/delegates/PCMacGameDelegate.h"
#include "game/profile/PCMacGamerProfile.h"

#include "game/entities/GameEntityClasses.h"
#include "game/entities/PathRendererEntity.h"
#include "game/entities/RemoteConnectorArray.h"

#include "scene/Entity.h"
#include "scene/roads/FlagEntity.h"
#include "ui/UITextBase.h"

#include <tolua++.h>

#include <algorithm>
#include <cmath>

int tolua_GameScript_open(lua_State* L);

namespace {

// The dynamic_cast gives null both for a missing template and for one of another type, so callers
// need to test only the returned pointer.
template <class Template, class EntityClass>
const Template* TemplateOf(const EntityClass* entity)
{
    return entity ? dynamic_cast<const Template*>(entity->GetTemplate()) : nullptr;
}

// A value's name in a reflected value table; null outside it.
const char* NameOf(const char* const* names, int count, unsigned int value)
{
    // The unsigned comparison means one test is enough: with count 4, values 0 to 3 give a name
    // and 4 or more gives null.
    return value < unsigned(count) ? names[value] : nullptr;
}

// An array table from key 1 up to the first nil, each value read by read.
template <class T>
std::vector<T> ReadArray(lua_State* L, int index, T (*read)(lua_State*, int))
{
    std::vector<T> values;
    for (int key = 1;; ++key) {
        lua_rawgeti(L, index, key);
        // The first nil ends the array, so {10, nil, 30} yields one value and entries after a hole
        // are not seen.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return values;
        }
        values.push_back(read(L, lua_gettop(L)));
        lua_pop(L, 1);
    }
}

// An entry that cannot be converted reads as 0 but still takes its place in the vector, so later
// entries keep their positions.
double ReadNumber(lua_State* L, int index)
{
    return lua_tonumber(L, index);
}

// Lua truth applies: only false and nil are false, so a coverage table holding 0 and 1 would read
// as all true. Scripts have to store real booleans.
bool ReadBoolean(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

std::vector<double> ReadNumbers(lua_State* L, int index)
{
    return ReadArray<double>(L, index, &ReadNumber);
}

std::vector<bool> ReadBooleans(lua_State* L, int index)
{
    return ReadArray<bool>(L, index, &ReadBoolean);
}

// The attack angles of the entities of the table at index around the tower
// (entries that are no live entity are skipped).
std::vector<double> ReadAttackAngles(lua_State* L, const Entity& tower, int index)
{
    std::vector<double> angles;
    for (int key = 1;; ++key) {
        lua_rawgeti(L, index, key);
        if (lua_isnil(L, -1)) {
            // The nil must come off before returning, because the callers go on using the same
            // stack.
            lua_pop(L, 1);
            return angles;
        }
        // tolua++'s checks need the value's absolute position.
        const int value = lua_gettop(L);
        tolua_Error error;
        // A skipped entry leaves no gap in the result: {a, 5, b}, with a and b live entities,
        // gives two angles. An angle's position therefore does not tell which key it came from.
        if (tolua_isusertype(L, value, "Entity", 0, &error))
            if (const auto* attacker = static_cast<const Entity*>(tolua_tousertype(L, value, nullptr)))
                angles.push_back(ComputeAttackAngle(tower, *attacker));
        lua_pop(L, 1);
    }
}

int ComputeMaxCoverAngleFunction(lua_State* L)
{
    tolua_Error error;
    // Expects the current angle, the attack angles, the coverage flags and the sector width, with
    // nothing after them. The checks come before any vector is built because tolua_error leaves
    // the function by raising a Lua error.
    if (!tolua_isnumber(L, 1, 0, &error) || !tolua_istable(L, 2, 0, &error) || !tolua_istable(L, 3, 0, &error) ||
        !tolua_isnumber(L, 4, 0, &error) || !tolua_isnoobj(L, 5, &error)) {
        tolua_error(L, "#ferror in function 'vkt2_towerRotoShield_ComputeMaxCoverAngle'.", &error);
        return 0;
    }
    const double best =
        ComputeMaxCoverAngle(lua_tonumber(L, 1), ReadNumbers(L, 2), ReadBooleans(L, 3), lua_tonumber(L, 4));
    lua_pushnumber(L, best);
    return 1;
}

int ComputeAttackAnglesFunction(lua_State* L)
{
    tolua_Error error;
    const Entity* tower = nullptr;
    if (tolua_isusertype(L, 1, "Entity", 0, &error) && tolua_istable(L, 2, 0, &error) && tolua_isnoobj(L, 3, &error))
        tower = static_cast<const Entity*>(tolua_tousertype(L, 1, nullptr));
    // The tower stays null if a check fails or the userdata holds no object, so one test covers
    // both before the tower is dereferenced below.
    if (!tower) {
        tolua_error(L, "#ferror in function 'vkt2_towerRotoShield_ComputeAttackAngles'.", &error);
        return 0;
    }
    const std::vector<double> angles = ReadAttackAngles(L, *tower, 2);
    // Keyed 0 to count - 1.
    lua_createtable(L, 0, int(angles.size()));
    // Three angles land at keys 0, 1 and 2. A script has to loop from 0, because ipairs starts at
    // 1 and would miss the first.
    for (size_t i = 0; i < angles.size(); ++i) {
        lua_pushnumber(L, angles[i]);
        lua_rawseti(L, -2, int(i));
    }
    return 1;
}

int ComputeMaxCoverAngleForTargetFunction(lua_State* L)
{
    tolua_Error error;
    const Entity* tower = nullptr;
    if (tolua_isusertype(L, 1, "Entity", 0, &error) && tolua_istable(L, 2, 0, &error) &&
        tolua_isnumber(L, 3, 0, &error) && tolua_istable(L, 4, 0, &error) && tolua_isnumber(L, 5, 0, &error) &&
        tolua_isnoobj(L, 6, &error))
        tower = static_cast<const Entity*>(tolua_tousertype(L, 1, nullptr));
    if (!tower) {
        tolua_error(L, "#ferror in function 'vkt2_towerRotoShield_ComputeMaxCoverAngleForTarget'.", &error);
        return 0;
    }
    // The stack order differs from the parameter order here: the attackers are argument 2 and the
    // current angle is argument 3. The angles go straight from entities to the search without
    // passing through a Lua table.
    const double best = ComputeMaxCoverAngle(lua_tonumber(L, 3), ReadAttackAngles(L, *tower, 2), ReadBooleans(L, 4),
                                             lua_tonumber(L, 5));
    lua_pushnumber(L, best);
    return 1;
}

int TestTableSumFunction(lua_State* L)
{
    tolua_Error error;
    if (!tolua_istable(L, 1, 0, &error) || !tolua_isnoobj(L, 2, &error)) {
        tolua_error(L, "#ferror in function 'vkt2_testTableSum'.", &error);
        return 0;
    }
    double sum = 0.0;
    // The nil key tells lua_next to start at the first pair.
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        // Testing the type rather than convertibility keeps numeric strings out of the sum: {1,
        // "2", x = 3} gives 4.
        if (lua_type(L, -1) == LUA_TNUMBER)
            sum += lua_tonumber(L, -1);
        // Pops only the value; the key has to stay on top for the next lua_next call.
        lua_pop(L, 1);
    }
    lua_pushnumber(L, sum);
    return 1;
}

}  // namespace

// --- entity script methods ----------------------------------------------------------------------------

const char* VKTHeroMarkerGetHeroTemplateName(const VKTHeroMarkerEntity* marker, bool shortName)
{
    const auto* owner = TemplateOf<VKTHeroMarkerTemplate>(marker);
    return owner ? owner->GetReferencedTemplateName(shortName) : nullptr;
}

unsigned int VKTHeroMarkerGetTeamIndex(const VKTHeroMarkerEntity* marker)
{
    const auto* owner = TemplateOf<VKTHeroMarkerTemplate>(marker);
    // A missing marker or template gives 0, which a caller cannot tell from a template whose team
    // index is 0.
    return owner ? owner->GetTeamIndex() : 0u;
}

const char* VKTTowerMarkerGetTowerTemplateName(const VKTTowerMarkerEntity* marker, bool shortName)
{
    const auto* owner = TemplateOf<VKTTowerMarkerTemplate>(marker);
    return owner ? owner->GetReferencedTemplateName(shortName) : nullptr;
}

const char* VKTTowerMarkerGetEmergenceEffectName(const VKTTowerMarkerEntity* marker)
{
    // The 4 is the only bound NameOf has, so it must not exceed the length of the name table and
    // has to change along with it.
    return marker ? NameOf(VKTTowerMarkerEntity::kEmergenceEffectNames, 4, marker->GetEmergenceEffectType()) : nullptr;
}

const char* VKTObstacleMarkerGetObstacleTemplateName(const VKTObstacleMarkerEntity* marker, bool shortName)
{
    const auto* owner = TemplateOf<VKTObstacleMarkerTemplate>(marker);
    return owner ? owner->GetReferencedTemplateName(shortName) : nullptr;
}

const char* VKTDamageSurfaceGetEffectTemplate(const VKTDamageSurfaceEntity* surface)
{
    const auto* owner = TemplateOf<VKTDamageSurfaceTemplate>(surface);
    return owner ? owner->GetEffectTemplate() : nullptr;
}

const char* VKTAmbientSoundGetSoundEntryName(const VKTAmbientSoundEntity* sound)
{
    const auto* owner = TemplateOf<VKTAmbientSoundTemplate>(sound);
    return owner ? owner->GetSoundEntryName().c_str() : nullptr;
}

bool VKTAmbientSoundIsActiveDuringGameplayPause(const VKTAmbientSoundEntity* sound)
{
    const auto* owner = TemplateOf<VKTAmbientSoundTemplate>(sound);
    return owner && owner->IsActiveDuringGameplayPause();
}

const char* VKTCheckpointGetTowerAwarenessName(const VKTCheckpointEntity* checkpoint)
{
    return checkpoint ? NameOf(VKTCheckpointEntity::kTowerAwarenessNames, 3, checkpoint->GetTowerAwarenessType())
                      : nullptr;
}

// --- test helpers ---------------------------------------------------------------------------------------

void VKTPathRendererAddGraphSegment(VKTPathRendererEntity* path, Entity* start, Entity* end, float offset,
                                    bool markStart, bool negateFirst, bool negateEnd)
{
    // An entity that is not a FlagEntity reaches AddGraphSegment as a null pointer, just like a
    // null entity.
    if (path)
        path->AddGraphSegment(dynamic_cast<FlagEntity*>(start), dynamic_cast<FlagEntity*>(end), offset, markStart,
                              negateFirst, negateEnd);
}

void VKTRemoteConnectorArraySetOutIndexDisabled(VKTRemoteConnectorArrayEntity* array, unsigned int entry,
                                                unsigned int outIndex, bool /*flag*/)
{
    if (array)
        array->SetOutIndexDisabled(entry, outIndex);
}

double vkt2_sumtest(double a, double b)
{
    // Each number is truncated toward zero first; the integers' range bounds them.
    const auto whole = [](double v) {
        // Infinities and NaN become 0 instead of being clamped. For example, 2.9 and -1.9 become 2
        // and -1 and sum to 1. The addition is done in doubles, so two clamped maxima give
        // 4294967294 without overflow.
        return std::isfinite(v) ? std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)) : 0.0;
    };
    return whole(a) + whole(b);
}

const char* vkt2_testGetEntityName(const Entity* entity)
{
    return entity ? entity->GetName() : nullptr;
}

// --- the hacked counter ----------------------------------------------------------------------------------

std::string FormatHackedCounter(int number, bool hacked)
{
    // When hacked, each digit 1 after the first character becomes 0, so 2115 shows as 2005 and 11
    // as 10. In a negative number the kept first character is the sign.
    std::string text = std::to_string(number);
    if (hacked)
        for (size_t i = 1; i < text.size(); ++i)
            if (text[i] == '1')
                text[i] = '0';
    return text;
}

void VKTHackedSetCounterText(UITextBase* text, int number, bool hacked)
{
    // The formatted string is a temporary that lives only until SetText returns.
    if (text)
        text->SetText(FormatHackedCounter(number, hacked).c_str());
}

// --- the rotating shield ---------------------------------------------------------------------------------

double NormaliseShieldAngle(double degrees)
{
    // Adding ten full turns keeps the fmod argument from going negative, since fmod keeps its
    // sign: -35 becomes 3565 and then 325. The result lies in 0 up to but not including 360 for
    // inputs from -3600 upwards.
    return std::fmod(degrees + 3600.0, 360.0);
}

double ComputeAttackAngle(const Entity& tower, const Entity& attacker)
{
    const Vector from = tower.GetGlobalPosition();
    const Vector to = attacker.GetGlobalPosition();
    // With x as the first atan2 argument, 0 degrees points along +z and 90 along +x. Height is
    // ignored, and the factor converts radians to degrees.
    return NormaliseShieldAngle(std::atan2(double(to.x - from.x), double(to.z - from.z)) * 57.29578);
}

double ComputeMaxCoverAngle(double current, const std::vector<double>& attackAngles, const std::vector<bool>& coverage,
                            double sectorWidth)
{
    // The current angle is returned unchanged when there are no attackers, no covered sector or no
    // usable width.
    double result = current;
    // Written as a negated comparison so that a NaN width is rejected along with zero and negative
    // ones, before it is used as a divisor.
    if (!(sectorWidth > 0.0))
        return result;
    // Takes an angle relative to the shield's own zero. At width 90, 85 falls in sector 0 and 90
    // in sector 1; an angle past the last listed sector counts as uncovered.
    const auto covers = [&](double angleFromShield) {
        const double sector = std::floor(NormaliseShieldAngle(angleFromShield) / sectorWidth);
        // The range tests must come first, as converting a negative or oversized double to an
        // index would be undefined.
        return sector >= 0.0 && sector < double(coverage.size()) && coverage[size_t(sector)];
    };
    double best = 0.0;
    // Only angles that centre some attacker in a covered sector are tried, so the result is the
    // best of those, not of every possible angle. With width 90, only sector 0 covered, current 0
    // and attackers at 10 and 50, the candidates are 325 and 5. Both cover two attackers, and 5
    // wins because it needs the shorter turn.
    for (const double attack : attackAngles) {
        for (size_t j = 0; j < coverage.size(); ++j) {
            if (!coverage[j])
                continue;
            // The candidate puts this attacker in the middle of sector j.
            const double candidate = NormaliseShieldAngle(attack - sectorWidth * (double(j) + 0.5));
            int count = 0;
            for (const double other : attackAngles)
                if (covers(other - candidate))
                    ++count;
            // Takes the shorter way round: from 350 to 10 the difference of -340 becomes 20. One
            // correction is enough while the current angle lies between 0 and 360.
            double offset = candidate - current;
            if (offset > 180.0)
                offset -= 360.0;
            else if (offset < -180.0)
                offset += 360.0;
            // The turn costs at most 0.5, so covering one more attacker never loses to a shorter
            // turn. In the example above, 325 scores 2.5 - 35/360, about 2.40, and 5 scores about
            // 2.49.
            const double score = double(count) + 0.5 - std::fabs(offset) / 360.0;
            // The strict comparison keeps the earlier candidate on a tie, so the order of
            // attackers and sectors can decide the result.
            if (score > best) {
                best = score;
                result = candidate;
            }
        }
    }
    return result;
}

void RegisterGameplayScriptFunctions(lua_State* L)
{
    // These names are the globals scripts call, and the error messages in the C functions repeat
    // them, so a rename has to change both.
    lua_register(L, "vkt2_towerRotoShield_ComputeMaxCoverAngle", &ComputeMaxCoverAngleFunction);
    lua_register(L, "vkt2_towerRotoShield_ComputeAttackAngles", &ComputeAttackAnglesFunction);
    lua_register(L, "vkt2_towerRotoShield_ComputeMaxCoverAngleForTarget", &ComputeMaxCoverAngleForTargetFunction);
    lua_register(L, "vkt2_testTableSum", &TestTableSumFunction);
}

UICreditsHelper* CreditsHelperInstance()
{
    // Each call creates a separate helper rather than returning a shared one, and this function
    // keeps no pointer to it.
    return new UICreditsHelper();
}

void CreditsHelperTransferText(UICreditsHelper* reader, UITextBase* text, Vector* size)
{
    // Without a text the size is still reset, so the caller does not read an old value. The reader
    // is not checked and must be valid whenever a text is given.
    if (text)
        reader->TransferText(text, size);
    else if (size)
        *size = Vector();
}

int OpenGameScriptModule(lua_State* L)
{
    // Registering the four globals second means they replace any of the same name set by the first
    // call.
    tolua_GameScript_open(L);
    RegisterGameplayScriptFunctions(L);
    return 0;
}

// --- the scriptable profile's chain words ---------------------------------------------------------------------

namespace {

unsigned int ChainWord(PCMacGamerProfile* profile, PCMacGamerProfile::ChainArray array, unsigned int index)
{
    // A null profile reads as 0, the same as a stored 0.
    return profile ? profile->GetChainWord(array, index) : 0;
}

bool SetChainWord(PCMacGamerProfile* profile, PCMacGamerProfile::ChainArray array, unsigned int value,
                  unsigned int index)
{
    // False means either that there is no profile or that the profile's own setter returned false.
    return profile && profile->SetChainWord(array, value, index);
}

}  // namespace

unsigned int PCMacGetLastUnlockedMissionNumericalId(PCMacGamerProfile* profile, unsigned int index)
{
    return ChainWord(profile, PCMacGamerProfile::LAST_UNLOCKED, index);
}

bool PCMacSetLastUnlockedMissionNumericalId(PCMacGamerProfile* profile, unsigned int value, unsigned int index)
{
    // The value comes before the index. Both are unsigned, so the compiler would not catch them
    // being swapped.
    return SetChainWord(profile, PCMacGamerProfile::LAST_UNLOCKED, value, index);
}

unsigned int PCMacGetLastFinishedMissionNumericalId(PCMacGamerProfile* profile, unsigned int index)
{
    return ChainWord(profile, PCMacGamerProfile::LAST_FINISHED, index);
}

bool PCMacSetLastFinishedMissionNumericalId(PCMacGamerProfile* profile, unsigned int value, unsigned int index)
{
    return SetChainWord(profile, PCMacGamerProfile::LAST_FINISHED, value, index);
}

unsigned int PCMacGetLastPresentedMissionNumericalId(PCMacGamerProfile* profile, unsigned int index)
{
    return ChainWord(profile, PCMacGamerProfile::LAST_PRESENTED, index);
}

bool PCMacSetLastPresentedMissionNumericalId(PCMacGamerProfile* profile, unsigned int value, unsigned int index)
{
    return SetChainWord(profile, PCMacGamerProfile::LAST_PRESENTED, value, index);
}

bool PCMacDelegateLogInProfile(PCMacGameDelegate* delegate, const char* name, int controller)
{
    // A false result covers both a missing delegate and a login that returned false.
    return delegate && delegate->LogInProfileWith(name, controller);
}

PCMacGamerProfile* PCMacDelegateGetLoggedInProfile(PCMacGameDelegate* delegate)
{
    return delegate ? delegate->GetLoggedInPCMacProfile() : nullptr;
}
