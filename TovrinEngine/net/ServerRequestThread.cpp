/*
 * Carries GET requests from the application thread to a worker thread and hands checked answers
 * back. PostRequest writes the request into the command queue, HandleMessage reads it in the same
 * order on the worker, and Serve runs the transport and turns its outcome into a status. Answers
 * then wait in a list guarded by answersLock_ until TakeAnswers empties it. Failures travel the
 * same path as successes, so the caller learns of them by request id.
 */
#include "net/ServerRequestThread.h"

#include "core/base/GameConsole.h"

#include <nlohmann/json.hpp>

ServerRequestThread gServerRequestThread;

namespace {

constexpr size_t kMaxStatusBytes = 64;
constexpr size_t kMaxMessageBytes = 1024;
constexpr int kMaxDepth = 16;

}  // namespace

const char* ServerAnswerStatusName(ServerAnswerStatus status)
{
    switch (status) {
    case ServerAnswerStatus::Ok: return "ok";
    case ServerAnswerStatus::Refused: return "refused";
    case ServerAnswerStatus::TimedOut: return "timed out";
    case ServerAnswerStatus::TooLarge: return "too large";
    case ServerAnswerStatus::Malformed: return "malformed";
    case ServerAnswerStatus::Cancelled: return "cancelled";
    case ServerAnswerStatus::NoTransport: return "no transport";
    }
    // Reached only by a value outside the enumeration; leaving out a default label lets compilers
    // warn about a missing case.
    return "?";
}

bool ParseServerAnswer(const std::string& body, ServerAnswerRecord& out)
{
    if (body.size() > ServerRequestThread::kMaxAnswerBytes)
        return false;
    // Depth is limited while parsing, before a deep answer can exhaust the stack.
    bool tooDeep = false;
    const auto limitDepth = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        // Returning false only discards the value, so the flag is kept to refuse the whole body
        // instead of accepting it with a part left out.
        if (depth > kMaxDepth)
            tooDeep = true;
        return !tooDeep;
    };
    // With exceptions turned off, a syntax error yields a discarded value, tested below, and
    // nothing is thrown on the request thread.
    nlohmann::json answer = nlohmann::json::parse(body, limitDepth, false);
    if (tooDeep || answer.is_discarded() || !answer.is_object())
        return false;
    const auto status = answer.find("status");
    if (status == answer.end() || !status->is_string())
        return false;
    const std::string& statusText = status->get_ref<const std::string&>();
    // The limits count bytes, not characters, so text outside ASCII reaches them sooner.
    if (statusText.empty() || statusText.size() > kMaxStatusBytes)
        return false;
    std::string messageText;
    const auto message = answer.find("message");
    if (message != answer.end()) {
        // A message that is present but not a string, null included, refuses the whole answer. The
        // type test comes first because get_ref throws on a mismatch.
        if (!message->is_string() || message->get_ref<const std::string&>().size() > kMaxMessageBytes)
            return false;
        messageText = message->get<std::string>();
    }
    // out is written only after every check has passed, so a malformed answer keeps an empty
    // record.
    out.status = statusText;
    out.message = std::move(messageText);
    return true;
}

ServerRequestThread::ServerRequestThread() : CommandThread("ServerRequestThread", 8192, false, -1)
{
}

ServerRequestThread::~ServerRequestThread() = default;

bool ServerRequestThread::Start()
{
    // Lowered before the thread runs; a flag left up by an earlier Stop would cancel the new run's
    // requests.
    cancel_.store(false);
    return CommandThread::Start();
}

void ServerRequestThread::Stop()
{
    // Raised before the base class stops the thread, so a transport watching it can give up early
    // instead of waiting out the time limit.
    cancel_.store(true);
    CommandThread::Stop();
}

void ServerRequestThread::OnStart()
{
    CommandThread::OnStart();
}

void ServerRequestThread::OnStop()
{
}

bool ServerRequestThread::PostRequest(uint32_t requestId, const std::string& url)
{
    if (url.empty() || url.size() > kMaxUrlBytes) {
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "ServerRequestThread: request %u refused: its address has %zu bytes (1 to %u)",
                               requestId, url.size(), kMaxUrlBytes);
        return false;
    }
    const uint32_t length = uint32_t(url.size());
    // The 8 bytes are the request id and the length, 4 each; the size announced here must equal
    // what the three writes below add. IsRunning is tested first so that no message is begun for a
    // stopped thread.
    if (!IsRunning() || !BeginMessage(MESSAGE_REQUEST, 8 + length)) {
        gConsole.PrintWarningf(CHANNEL_ENGINE, "ServerRequestThread: request %u not queued: the thread is not running",
                               requestId);
        return false;
    }
    Queue().WriteValue(requestId);
    Queue().WriteValue(length);
    Queue().Write(url.data(), length);
    EndMessage();
    return true;
}

bool ServerRequestThread::HandleMessage(uint32_t id, CommandQueue& reader)
{
    if (id != MESSAGE_REQUEST)
        return true;
    uint32_t requestId = 0;
    uint32_t length = 0;
    // The length is checked again before it sizes the string, so a bad value cannot cause a huge
    // allocation.
    if (!reader.ReadValue(requestId) || !reader.ReadValue(length) || length > kMaxUrlBytes)
        return true;
    std::string url(length, '\0');
    if (!reader.Read(url.data(), length))
        return true;
    // Served before the lock is taken, so TakeAnswers does not wait for the network.
    ServerAnswer answer = Serve(requestId, url);
    if (answer.status != ServerAnswerStatus::Ok)
        gConsole.PrintWarningf(CHANNEL_ENGINE, "ServerRequestThread: request %u: %s (HTTP %ld)", requestId,
                               ServerAnswerStatusName(answer.status), answer.httpStatus);
    std::lock_guard<std::mutex> hold(answersLock_);
    if (answers_.size() >= kMaxWaitingAnswers) {
        gConsole.PrintWarningf(CHANNEL_ENGINE,
                               "ServerRequestThread: %u answers wait: the oldest (request %u) is dropped",
                               kMaxWaitingAnswers, answers_.front().requestId);
        answers_.pop_front();
    }
    answers_.push_back(std::move(answer));
    return true;
}

ServerAnswer ServerRequestThread::Serve(uint32_t requestId, const std::string& url)
{
    ServerAnswer answer;
    answer.requestId = requestId;
    // The early return relies on the status a new ServerAnswer starts with, NoTransport.
    if (!transport_)
        return answer;
    std::string body;
    const ServerTransport::Result result =
        transport_->Get(url, kMaxAnswerBytes, timeoutSeconds_, cancel_, answer.httpStatus, body);
    switch (result) {
    case ServerTransport::Result::Refused: answer.status = ServerAnswerStatus::Refused; return answer;
    case ServerTransport::Result::TimedOut: answer.status = ServerAnswerStatus::TimedOut; return answer;
    case ServerTransport::Result::TooLarge: answer.status = ServerAnswerStatus::TooLarge; return answer;
    case ServerTransport::Result::Cancelled: answer.status = ServerAnswerStatus::Cancelled; return answer;
    case ServerTransport::Result::Ok: break;
    }
    // A transport result of Ok means only that a reply came: a 404 ends here as Refused, while a
    // 204 with an empty body passes and becomes Malformed below.
    if (answer.httpStatus < 200 || answer.httpStatus > 299) {
        answer.status = ServerAnswerStatus::Refused;
        return answer;
    }
    answer.status = ParseServerAnswer(body, answer.record) ? ServerAnswerStatus::Ok : ServerAnswerStatus::Malformed;
    return answer;
}

std::vector<ServerAnswer> ServerRequestThread::TakeAnswers()
{
    // The copy and the clear share one lock, so an answer arriving meanwhile goes into the next
    // batch and is not lost between them.
    std::lock_guard<std::mutex> hold(answersLock_);
    std::vector<ServerAnswer> out(answers_.begin(), answers_.end());
    answers_.clear();
    return out;
}
