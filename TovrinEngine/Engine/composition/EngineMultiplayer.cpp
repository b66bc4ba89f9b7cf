/*
 * Owns the multiplayer engine with its network session and ties them to the Game, the scripts and
 * entity replication. CreateEngine builds and connects everything, and DeleteEngine takes it apart
 * in an order that keeps each object alive while others still use it. In between, the frame
 * advances the clock, StepUpdate flushes outgoing entity state with it, and
 * ProcessReceivedMessages makes the engine call back into the private delegate methods. Those pass
 * results on to the game delegate, which is looked up anew for each call and may be null, and feed
 * entity updates to the replication object.
 */
#include "Engine/composition/EngineMultiplayer.h"
#include "core/text/TextUtils.h"

#include "Engine/composition/EngineSubsystems.h"
#include "Engine/composition/TovrinEngine.h"
#include "Engine/loop/Game.h"
#include "Engine/loop/GameDelegate.h"
#include "Engine/scripting/ReplicatedMethods.h"
#include "core/base/GameConsole.h"
#include "core/config/GameConfig.h"
#include "core/profiler/ProfilerCounters.h"
#include "core/profiler/ProfilerService.h"
#include "net/DatagramSession.h"
#include "net/MultiplayerEngine.h"
#include "net/NetConstants.h"
#include "net/Player.h"
#include "net/ServerRequestThread.h"
#include "net/UdpSocket.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/ReplicatedPropertySet.h"
#include "script/LuaWrapper.h"

#include <string>

namespace {

// The profiler's scope around the game's properties-replicated callback.
constexpr int kPropertiesCallbackSample = PROFILER_TESTK;
// Adding 0.5 before the cast rounds to the nearest microsecond, where the cast alone would cut off
// the fraction. A lag of 0.1 s, for example, would give 100000.
constexpr uint64_t kStateUpdateLagUs = uint64_t(STATE_UPDATE_LAG_S * 1000000.0f + 0.5f);

// A client's destructions and tear-offs go through the Game's timed
// multiplayer events; its proxies interpolate on the receive list.
class GameReplicationEvents final : public EntityReplication::Events {
public:
    void InsertEvent(uint64_t time, uint32_t kind, Entity* entity) override
    {
        gGame.GetUpdateLists().InsertMultiplayerEntityEvent(time, kind, entity);
    }
    void QueueForReceive(Entity* entity) override { gGame.GetUpdateLists().QueueEntityForReplication(entity, false); }
    void QueueForSend(Entity* entity) override { gGame.GetUpdateLists().QueueEntityForReplication(entity, true); }
};

GameReplicationEvents gReplicationEvents;

}  // namespace

uint64_t ReplicationTimeUs(uint64_t networkClockUs)
{
    return networkClockUs + kStateUpdateLagUs;
}

// The replication object asks for the engine through a callback instead of holding a pointer,
// because this object outlives the engines it creates and deletes. The answer is null between
// them.
EngineMultiplayer::EngineMultiplayer(SessionFactory sessions, DelegateSource delegates, LuaWrapper* scripts)
    : sessions_(std::move(sessions)), delegates_(std::move(delegates)), scripts_(scripts),
      replication_([this] { return engine_.get(); })
{
    // Without a game delegate this filter names no entity for replication.
    replication_.SetFilter([this](Entity* entity) {
        GameDelegate* delegate = Delegate();
        return delegate && delegate->ReplicatesEntity(entity);
    });
    replication_.SetPropertiesCallback([this](Entity* entity) {
        if (GameDelegate* delegate = Delegate()) {
            gSubsystems.profiler->BeginSample(kPropertiesCallbackSample);
            delegate->OnEntityPropertiesReplicated(entity);
            gSubsystems.profiler->EndSample(kPropertiesCallbackSample);
        }
    });
    if (!sessions_)
        sessions_ = [] { return std::make_unique<DatagramSession>(std::make_unique<UdpSocket>()); };
    if (!delegates_)
        delegates_ = [] { return gGame.GetDelegate(); };
}

EngineMultiplayer::~EngineMultiplayer()
{
    DeleteEngine();
}

// Called with the new engine after creation and with null before deletion, so that scripts do not
// keep a pointer to a freed engine.
void EngineMultiplayer::Publish(MultiplayerEngine* engine)
{
    if (!scripts_)
        return;
    // Set before the running check, so the replicated methods' engine is also replaced or cleared
    // when the script state is not running.
    SetReplicatedMethodEngine(engine);
    if (!scripts_->IsRunning())
        return;
    scripts_->SetGlobalObject(engine, "MultiplayerEngine", "gMultiplayerEngine");
    scripts_->SetGlobalObject(engine, "MultiplayerEngine", "gm");
}

void EngineMultiplayer::CreateEngine()
{
    if (engine_)
        return;
    // The engine takes its session by reference, so the session must be made first and freed last.
    session_ = sessions_();
    engine_ = std::make_unique<MultiplayerEngine>(*session_);
    engine_->SetDelegate(this);
    // The port has to be set before Start; without settings the engine keeps its own default.
    if (GameConfig* settings = gTovrinEngine.GetSettings())
        engine_->SetConfiguredPort(uint16_t(settings->GetPort()));
    engine_->InitRemotePlayers(1);
    // Replication is connected before the engine starts, so it is in place for the first messages
    // that are processed.
    gEntityManager.SetReplicationObserver(&replication_);
    gGame.GetUpdateLists().SetReplicationUpdater(&replication_);
    replication_.SetEvents(&gReplicationEvents);
    // A failed start is only logged. The engine still exists and is published, but StepUpdate
    // sends nothing unless it is running.
    if (!engine_->Start())
        gConsole.Printf(SEVERITY_ERROR, CHANNEL_NET, "Multiplayer: the engine thread could not start");
    Publish(engine_.get());
}

// Does nothing without an engine, so the destructor can call it after an explicit deletion.
// Scripts are cut off first, and the view and counts are logged while the entities and their
// descriptors are still there.
void EngineMultiplayer::DeleteEngine()
{
    if (!engine_)
        return;
    Publish(nullptr);
    if (engine_->IsMultiplayerGame())
        LogView("at the engine's end");
    LogCounts();
    // The descriptors are released while the engine still exists, since replication reaches it
    // through the callback given in the constructor.
    replication_.ReleaseAllDescriptors();
    // The observer is cleared only if it is still this one; a replacement set by someone else
    // stays.
    if (gEntityManager.GetReplicationObserver() == &replication_)
        gEntityManager.SetReplicationObserver(nullptr);
    gGame.GetUpdateLists().SetReplicationUpdater(nullptr);
    engine_.reset();
    session_.reset();
}

bool EngineMultiplayer::IsMultiplayerGame() const
{
    return engine_ && engine_->IsMultiplayerGame();
}

// Without an engine the answer is true, so a local game acts with authority over its own entities,
// while IsMultiplayerGame answers false.
bool EngineMultiplayer::HasAuthority() const
{
    return !engine_ || engine_->HasAuthority();
}

// Uses the clock value stored by AdvanceFrameClock, so changes stamped in this frame and the pass
// that sends them share one replication time.
void EngineMultiplayer::StepUpdate(float)
{
    if (engine_ && engine_->IsRunning())
        replication_.Flush(ReplicationTimeUs(now_));
}

void EngineMultiplayer::ProcessReceivedMessages()
{
    if (!engine_)
        return;
    engine_->ProcessMessages();
    // Tested again because processing messages calls the game delegate, which may have deleted the
    // engine meanwhile.
    if (engine_)
        replication_.SetLastCompleteUpdate(int64_t(engine_->GetReceivedUpdateTimeUs()));
    gSubsystems.profiler->SetCounter(PROFILER_NETMID, float(gEntityManager.GetMultiplayerIdCount()));
}

// The clock counts microseconds since ResetFrameClock: 2.5 s after it, now_ is 2500000 and
// property changes are stamped 2500000 plus the lag. It holds still between calls, so a whole
// frame sees one time.
void EngineMultiplayer::AdvanceFrameClock()
{
    now_ = uint64_t((Time::Now() - start_).ToMicroseconds());
    // Every property change of this frame is stamped with the replication time.
    ReplicatedPropertySet::SetReplicationLagTime(int64_t(ReplicationTimeUs(now_)));
}

void EngineMultiplayer::StartServerRequests()
{
    gServerRequestThread.Start();
}

void EngineMultiplayer::StopServerRequests()
{
    gServerRequestThread.Stop();
}

// --- results to the game delegate -----------------------------------------------------------------

GameDelegate* EngineMultiplayer::Delegate() const
{
    return delegates_();
}

void EngineMultiplayer::OnChatMessage(uint32_t value, uint32_t type, const uint16_t* line)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnChatMessage(value, type, Utf16ToUtf8(line).c_str());
}

void EngineMultiplayer::OnLobbyUpdated()
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnLobbyUpdated();
}

void EngineMultiplayer::OnLobbyJoinRequested()
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnLobbyJoinRequested();
}

void EngineMultiplayer::OnLobbyGameStartRequest(uint8_t value)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnLobbyGameStartRequest(value != 0);
}

void EngineMultiplayer::OnLobbyError(uint32_t error)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnLobbyError(error);
}

void EngineMultiplayer::OnGameHosted(uint32_t result)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnGameHosted(result);
}

void EngineMultiplayer::OnGameJoined(uint32_t result)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnGameJoined(result);
}

// The delegate is told first, while the session's ids and entities can still be looked up. The
// view must be logged before the ids are reset, because LogView finds entities by id.
void EngineMultiplayer::OnGameDisconnected(uint32_t reason)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnGameDisconnected(reason);
    LogView("at the session's end");
    LogCounts();
    replication_.ResetSession();
    // The session's ids and its entity events go with it.
    gEntityManager.ResetMultiplayerIds();
    gEntityManager.ClearMultiplayerIdBitmap();
    gGame.GetUpdateLists().ClearMultiplayerEntityEvents();
}

// With no game delegate to decide, the answer is false.
bool EngineMultiplayer::OnPlayerConnecting(int32_t peer)
{
    GameDelegate* delegate = Delegate();
    return delegate && delegate->OnPlayerConnecting(peer);
}

// The delegate hears of the player before synchronising begins, so it can set the player up first.
// A client does not synchronise anyone.
void EngineMultiplayer::OnPlayerConnected(Player* player)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnPlayerConnected(player);
    // The joined player receives every replicated entity from now on.
    if (engine_ && engine_->IsServer())
        engine_->SynchronizePlayer(player);
}

void EngineMultiplayer::OnPlayerReady(Player* player)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnPlayerReady(player);
}

void EngineMultiplayer::OnPlayerDisconnected(Player* player, uint32_t reason)
{
    // Logged before the delegate reacts, so the view shows the battle as it was when the peer
    // left. A null player is logged as peer -1.
    if (engine_ && engine_->IsServer()) {
        const std::string moment = "as peer " + std::to_string(player ? player->GetPeerId() : -1) + " left";
        LogView(moment.c_str());
    }
    if (GameDelegate* delegate = Delegate())
        delegate->OnPlayerDisconnected(player, reason);
}

void EngineMultiplayer::OnReplicatedMethodCall(Player* player, const NetMessage& message)
{
    if (GameDelegate* delegate = Delegate())
        delegate->OnReplicatedMethodCall(player, message);
}

// Comparing the count before and after finds the update that created the first entity: going from
// 0 to 1 logs the line, going from 1 to 2 or only updating an entity does not.
void EngineMultiplayer::OnEntityUpdate(const EntityUpdate& update)
{
    const uint64_t createdBefore = replication_.GetCounts().created;
    replication_.Apply(update);
    if (createdBefore == 0 && replication_.GetCounts().created == 1)
        gConsole.Printf(SEVERITY_PRINT, CHANNEL_NET, "Replication: the first replicated entity arrived (mid:%d)",
                        int(update.id));
}

void EngineMultiplayer::OnMultiplayerIdFreed(uint16_t id)
{
    replication_.OnIdFreed(id);
}

// Walks every id below the null id, so the lines come out in id order, which makes the views of
// two machines easy to compare. An entity found under id 7 is listed if it carries 7 or the null
// id, and skipped if it carries another id such as 9.
void EngineMultiplayer::LogView(const char* moment) const
{
    gConsole.Printf(SEVERITY_INFO, CHANNEL_NET, "Replication: the view of the battle %s:", moment);
    for (uint32_t id = 0; id < uint32_t(NULL_ENTITY_MULTIPLAYER_ID); ++id) {
        const Entity* entity = gEntityManager.GetReplicatedEntity(id);
        // A client's copies keep no id of their own; a server's entities carry theirs.
        if (!entity || (entity->GetMultiplayerId() != id && entity->GetMultiplayerId() != NULL_ENTITY_MULTIPLAYER_ID))
            continue;
        const Vector position = entity->GetGlobalPosition();
        const char* name = entity->GetTemplateName();
        gConsole.Printf(SEVERITY_INFO, CHANNEL_NET, "Replication: view mid:%u %s at %.2f %.2f %.2f", id,
                        name && name[0] ? name : "(no template)", double(position.x), double(position.y),
                        double(position.z));
    }
}

// Prints nothing when all counts are zero, so a session without replication leaves no line. The
// casts match the %llu format on platforms where the count type differs.
void EngineMultiplayer::LogCounts() const
{
    const EntityReplication::Counts& counts = replication_.GetCounts();
    if (counts.created + counts.updated + counts.destroyed + counts.tornOff + counts.dropped == 0)
        return;
    gConsole.Printf(SEVERITY_PRINT, CHANNEL_NET,
                    "Replication: %llu entities created, %llu updated, %llu destroyed, %llu torn off, %llu updates "
                    "dropped",
                    static_cast<unsigned long long>(counts.created), static_cast<unsigned long long>(counts.updated),
                    static_cast<unsigned long long>(counts.destroyed), static_cast<unsigned long long>(counts.tornOff),
                    static_cast<unsigned long long>(counts.dropped));
}
