/*
 * Runs one host or client session from start to exit code and checks the exchange on the way. Each
 * pass of the loop in RunNetSession flushes replication, syncs with the engine and processes
 * messages, which brings in the SessionRecorder callbacks. The recorder sends nothing: it sets
 * flags, counts calls and queues answers, and the loop then acts on them. The client's calls carry
 * 0, 1, 2 and so on, and the host's answers carry the same numbers plus 1000.
 */
#include "net/NetSessionRun.h"

#include "core/base/GameConsole.h"
#include "net/DatagramSession.h"
#include "net/MultiplayerDelegate.h"
#include "net/MultiplayerEngine.h"
#include "net/Player.h"
#include "net/UdpSocket.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kChannel = CHANNEL_NET;
constexpr uint8_t kHelloMethod = 1;
// Numbers below this are calls and the rest are answers, so a run's calls must stay within 0 to
// 999.
constexpr int32_t kAnswerOffset = 1000;

struct SessionRecorder : MultiplayerDelegate {
    bool hosted = false;
    bool joined = false;
    bool ended = false;
    bool failed = false;
    bool peerLeft = false;
    uint32_t received = 0;
    bool inOrder = true;
    std::vector<std::pair<Player*, int32_t>> toAnswer;

    // The conditional picks which flag to set: a non-zero result counts as failed, which ends the
    // loop with exit code 1.
    void OnGameHosted(uint32_t result) override { (result == 0 ? hosted : failed) = true; }
    void OnGameJoined(uint32_t result) override { (result == 0 ? joined : failed) = true; }
    void OnGameDisconnected(uint32_t) override { ended = true; }
    void OnPlayerDisconnected(Player*, uint32_t) override { peerLeft = true; }
    void OnReplicatedMethodCall(Player* player, const NetMessage& message) override
    {
        const int32_t value = message.GetInt(0);
        gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: reliable call %d received", int(value));
        // received doubles as the next number due. The third call finds it at 2 and must carry 2;
        // the third answer must carry 1002. One mismatch clears inOrder for the rest of the run.
        const int32_t expected = int32_t(received) + (value >= kAnswerOffset ? kAnswerOffset : 0);
        if (value != expected)
            inOrder = false;
        ++received;
        if (value < kAnswerOffset)
            toAnswer.emplace_back(player, value);
    }
};

NetMessage Hello(int32_t value)
{
    NetMessage message;
    message.SetMethodId(kHelloMethod);
    message.AddInt(value);
    return message;
}

}  // namespace

bool ParseNetAddress(const std::string& text, bool hostRequired, std::string& host, uint16_t& port)
{
    // The last colon splits the text: box:9876 gives host box and port 9876, while 9876 alone
    // leaves host empty. host is written even when the parse then fails, port only on success.
    const size_t colon = text.rfind(':');
    const std::string portText = colon == std::string::npos ? text : text.substr(colon + 1);
    host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    if (hostRequired && host.empty())
        return false;
    // Digits only, and at most five of them, so strtol cannot overflow and no sign or blank gets
    // through.
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(portText.c_str(), nullptr, 10);
    if (value < 1 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

int RunNetSession(const NetSessionRunOptions& options)
{
    DatagramSession session(std::make_unique<UdpSocket>());
    MultiplayerEngine engine(session);
    SessionRecorder recorder;
    engine.SetDelegate(&recorder);
    engine.InitRemotePlayers(1);
    if (!engine.Start()) {
        gConsole.Printf(SEVERITY_ERROR, kChannel, "Multiplayer: the engine thread could not start");
        return 1;
    }
    if (options.host)
        engine.Host(options.port);
    else
        engine.Join(options.address.c_str(), options.port);

    const auto start = std::chrono::steady_clock::now();
    bool sent = false;
    bool leaving = false;
    bool stopped = false;
    int result = 1;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // Tested before the time limit, so a stop request wins when both hold and the run answers
        // 0.
        if (options.stop && options.stop->load()) {
            gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: stop requested, leaving at once");
            engine.Disconnect(true);
            engine.Sync();
            engine.ProcessMessages();
            stopped = true;
            result = 0;
            break;
        }
        if (elapsed > options.seconds) {
            gConsole.Printf(SEVERITY_ERROR, kChannel, "Multiplayer: gave up after %.0f s", options.seconds);
            break;
        }
        engine.FlushReplication(uint64_t(elapsed * 1e6));
        engine.Sync();
        engine.ProcessMessages();
        if (recorder.failed)
            break;
        if (options.host) {
            for (const auto& [player, value] : recorder.toAnswer)
                engine.SendMethodCall(player, Hello(kAnswerOffset + value), true);
            recorder.toAnswer.clear();
            // Done once the client had all its calls answered and left.
            if (recorder.peerLeft) {
                // The host compares against its own options, so both sides must be started with
                // the same number of calls.
                result = recorder.received == options.calls && recorder.inOrder ? 0 : 1;
                engine.Disconnect(true);
                engine.Sync();
                engine.ProcessMessages();
                break;
            }
        } else {
            recorder.toAnswer.clear();
            if (recorder.joined && !sent) {
                for (uint32_t i = 0; i < options.calls; ++i)
                    engine.SendMethodCall(engine.GetLocalPlayer(), Hello(int32_t(i)), true);
                sent = true;
            }
            // leaving keeps the request to a single one; the loop then goes on until
            // OnGameDisconnected sets ended.
            if (sent && !leaving && recorder.received == options.calls) {
                gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: all %u calls answered, leaving", options.calls);
                engine.Disconnect(false);
                leaving = true;
            }
            if (recorder.ended) {
                // A session that ends before the client asked to leave counts as failed, even if
                // the answers so far were in order.
                result = leaving && recorder.inOrder ? 0 : 1;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    engine.Stop();
    gConsole.Printf(SEVERITY_PRINT, kChannel, "Multiplayer: session over (%s)",
                    stopped       ? "stopped"
                    : result == 0 ? "ok"
                                  : "failed");
    return result;
}
