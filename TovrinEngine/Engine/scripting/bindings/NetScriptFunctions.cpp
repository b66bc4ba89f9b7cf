/*
 * Gives scripts the player's controlled entity and peer id, and the multiplayer engine's hosting,
 * joining, leaving and chat. Ports arrive as 32-bit script numbers and pass PortFits before they
 * are narrowed, and a refused port means the engine is not called. Players fetched from the engine
 * are put under watch before they are returned.
 */
#include "Engine/scripting/bindings/NetScriptFunctions.h"

#include "core/base/GameConsole.h"
#include "core/text/UnicodeTextRecord.h"
#include "net/MultiplayerEngine.h"
#include "net/Player.h"
#include "scene/Entity.h"
#include "script/bindings/EntityKindScriptFunctions.h"

#include <cstring>

namespace {

constexpr uint16_t kJoinPort = 9876;
constexpr uint16_t kJoinSecondPort = 9877;

bool PortFits(uint32_t port)
{
    // Must run before the cast to 16 bits, where 65536 would become 0 and 65537 would become 1.
    if (port <= 65535)
        return true;
    gConsole.Printf(SEVERITY_ERROR, CHANNEL_NET, "Multiplayer: port %u refused (0 to 65535)", port);
    return false;
}

}  // namespace

Entity* PlayerGetController(Player* player)
{
    // Null when nothing is controlled or when the controlled object is not an Entity.
    return dynamic_cast<Entity*>(player->GetControlledEntity());
}

void PlayerSetController(Player* player, Entity* entity)
{
    player->SetControlledEntity(entity);
}

uint32_t PlayerGetPeerId(Player* player)
{
    return uint32_t(player->GetPeerId());
}

Player* MultiplayerGetLocalPlayer(MultiplayerEngine* engine)
{
    Player* player = engine->GetLocalPlayer();
    WatchScriptValue(player, "Player");
    return player;
}

Player* MultiplayerGetRemotePlayer(MultiplayerEngine* engine, uint32_t index)
{
    Player* player = engine->GetRemotePlayer(index);
    WatchScriptValue(player, "Player");
    return player;
}

void MultiplayerHost(MultiplayerEngine* engine)
{
    // Passes port 0, the same as MultiplayerHostOn with 0.
    engine->Host(0);
}

void MultiplayerHostOn(MultiplayerEngine* engine, uint32_t port)
{
    if (PortFits(port))
        engine->Host(uint16_t(port));
}

void MultiplayerJoin(MultiplayerEngine* engine, const char* host, uint32_t port)
{
    if (PortFits(port))
        engine->Join(host, uint16_t(port), 0);
}

void MultiplayerJoinWith(MultiplayerEngine* engine, const char* host, uint32_t port, uint32_t secondPort)
{
    // Both ports must fit; the second is not tested once the first is refused, so one console line
    // appears at most.
    if (PortFits(port) && PortFits(secondPort))
        engine->Join(host, uint16_t(port), uint16_t(secondPort));
}

void MultiplayerJoinLocal(MultiplayerEngine* engine)
{
    engine->Join("localhost", kJoinPort, kJoinSecondPort);
}

void MultiplayerJoinDefault(MultiplayerEngine* engine, const char* host)
{
    // A null host means this machine, which makes the call equal to MultiplayerJoinLocal.
    engine->Join(host ? host : "localhost", kJoinPort, kJoinSecondPort);
}

void MultiplayerLeave(MultiplayerEngine* engine)
{
    engine->Disconnect(false);
}

void MultiplayerForceLeave(MultiplayerEngine* engine)
{
    engine->Disconnect(true);
}

void MultiplayerSetNetworkParams(MultiplayerEngine* engine, float a, float b, float c, float d, float e, float f)
{
    const float values[6] = {a, b, c, d, e, f};
    uint32_t params[6];
    // Copies the bits instead of converting the numbers: 1.0 travels as 0x3F800000, not as 1. The
    // order a to f is kept.
    std::memcpy(params, values, sizeof(params));
    engine->SetNetworkParams(params);
}

void MultiplayerSendChat(MultiplayerEngine* engine, bool flag, const LuaUnicodeString* text)
{
    if (!text || !text->GetText())
        return;
    const uint16_t* units = text->GetText();
    uint32_t count = 0;
    // Stops at the first zero unit or at the stored count, whichever comes first, testing the
    // count before reading. With a count of 5 and a zero in third place, 2 units are sent; an
    // empty text is still sent, with length 0.
    while (count < uint32_t(text->GetCount()) && units[count])
        ++count;
    engine->SendChatMessage(flag ? 1 : 0, units, count);
}
