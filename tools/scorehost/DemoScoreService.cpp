#include "DemoScoreService.h"

#include "ToolFiles.h"

#include "platform/services/GameServices.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <utility>

namespace {

constexpr size_t kMaxFileBytes = 256 * 1024;

// Tabs and line breaks would split a record.
std::string Field(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

bool ReadJson(const std::string& path, nlohmann::json& out, std::string& why)
{
    // A FIFO or a device is refused, never waited on.
    std::string text;
    if (!ToolFiles::ReadInput(path, kMaxFileBytes, text, why))
        return false;
    out = nlohmann::json::parse(text, nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        why = path + " is not a JSON object";
        return false;
    }
    return true;
}

}  // namespace

DemoScoreService::DemoScoreService(std::string databasePath, DemoData data, std::string gameId, std::string gameSecret)
    : databasePath_(std::move(databasePath)), data_(std::move(data)), gameId_(std::move(gameId)),
      gameSecret_(std::move(gameSecret))
{
}

bool DemoScoreService::LoadDemoData(const std::string& path, DemoData& out, std::string& why)
{
    nlohmann::json json;
    if (!ReadJson(path, json, why))
        return false;
    try {
        out = DemoData();
        if (json.contains("playerName"))
            out.playerName = json.at("playerName").get<std::string>();
        for (const auto& rival : json.value("rivals", nlohmann::json::array())) {
            Player player;
            player.name = rival.at("name").get<std::string>();
            for (const auto& score : rival.at("scores").items())
                player.scores[score.key()] = score.value().get<int64_t>();
            out.rivals.push_back(std::move(player));
        }
        for (const char* list : {"friends", "challengers"})
            for (const auto& entry : json.value(list, nlohmann::json::array())) {
                Contact contact;
                contact.name = entry.at("name").get<std::string>();
                contact.email = entry.value("email", std::string());
                contact.points = entry.value("points", 0);
                contact.direct = entry.value("direct", false);
                (std::string(list) == "friends" ? out.friends : out.challengers).push_back(std::move(contact));
            }
    } catch (const nlohmann::json::exception& error) {
        why = path + ": " + error.what();
        return false;
    }
    return true;
}

bool DemoScoreService::LoadCredentials(const std::string& settingsPath, std::string& gameId, std::string& secret,
                                       std::string& why)
{
    nlohmann::json json;
    if (!ReadJson(settingsPath, json, why))
        return false;
    const auto id = json.find("Score service game id");
    const auto key = json.find("Score service game secret");
    if (id == json.end() || key == json.end() || !id->is_string() || !key->is_string() ||
        key->get<std::string>().empty()) {
        why = settingsPath + " gives no \"Score service game id\" and \"Score service game secret\"";
        return false;
    }
    gameId = id->get<std::string>();
    secret = key->get<std::string>();
    return true;
}

std::string DemoScoreService::Achievements() const
{
    GameServices services(databasePath_);
    std::ostringstream out;
    if (!services.OpenForReading())
        return out.str();  // a player who never played: nothing reported yet
    for (const GameServicesAchievement& achievement : services.LoadAchievements())
        out << Field(achievement.identifier) << '\t' << int(std::floor(achievement.percent)) << '\n';
    return out.str();
}

std::string DemoScoreService::Scores(const std::string& board, int count) const
{
    struct Line {
        std::string name;
        int64_t score;
        bool self;
    };
    std::vector<Line> lines;
    int64_t own = -1;
    {
        GameServices services(databasePath_);
        if (services.OpenForReading())
            for (const GameServicesScore& score : services.LoadScores())
                if (score.leaderboard == board)
                    own = std::max(own, score.value);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto found = submitted_.find(board); found != submitted_.end())
            own = std::max(own, found->second);
    }
    if (own >= 0)
        lines.push_back({data_.playerName, own, true});
    for (const Player& rival : data_.rivals)
        if (const auto found = rival.scores.find(board); found != rival.scores.end())
            lines.push_back({rival.name, found->second, false});
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.score > b.score; });
    const size_t shown = std::min(lines.size(), size_t(std::clamp(count, 0, kMaxEntries)));
    std::ostringstream out;
    out << "more\t" << (lines.size() > shown ? 1 : 0) << '\n';
    for (size_t i = 0; i < shown; ++i)
        out << (i + 1) << '\t' << lines[i].score << '\t' << (lines[i].self ? 1 : 0) << '\t' << Field(lines[i].name)
            << '\n';
    return out.str();
}

void DemoScoreService::Submit(const std::string& board, int64_t score)
{
    std::lock_guard<std::mutex> guard(lock_);
    int64_t& best = submitted_[board];
    best = std::max(best, score);
}

std::string DemoScoreService::Profile() const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (profileName_.empty() && profileEmail_.empty())
        return std::string();
    return Field(profileName_) + '\t' + Field(profileEmail_) + '\n';
}

std::string DemoScoreService::UpdateProfile(const std::string& name, const std::string& email)
{
    // The statuses the score centre's profile tab tells apart.
    if (name.size() < 3)
        return "16\n";
    if (!email.empty() && email.find('@') == std::string::npos)
        return "2\n";
    std::lock_guard<std::mutex> guard(lock_);
    if (IsOtherPlayerLocked(name))
        return "4\n";
    profileName_ = name;
    profileEmail_ = email;
    return "0\n";
}

bool DemoScoreService::IsOtherPlayerLocked(const std::string& name) const
{
    for (const Player& rival : data_.rivals)
        if (rival.name == name)
            return true;
    for (const std::vector<Contact>* contacts : {&data_.friends, &data_.challengers})
        for (const Contact& contact : *contacts)
            if (contact.name == name)
                return true;
    return false;
}

std::string DemoScoreService::FriendsLocked() const
{
    std::ostringstream out;
    for (const Contact& contact : data_.friends)
        out << Field(contact.name) << '\t' << Field(contact.email) << '\n';
    return out.str();
}

std::string DemoScoreService::Friends() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return FriendsLocked();
}

std::string DemoScoreService::SearchPlayers(const std::string& text) const
{
    auto lower = [](std::string value) {
        for (char& c : value)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return value;
    };
    const std::string wanted = lower(text);
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Contact> known;
    for (const Player& rival : data_.rivals)
        known.push_back({rival.name, std::string(), 0, false});
    known.insert(known.end(), data_.friends.begin(), data_.friends.end());
    known.insert(known.end(), data_.challengers.begin(), data_.challengers.end());
    std::ostringstream out;
    std::vector<std::string> listed;
    for (const Contact& contact : known) {
        if (wanted.empty() || std::find(listed.begin(), listed.end(), contact.name) != listed.end())
            continue;
        if (lower(contact.name).find(wanted) == std::string::npos &&
            lower(contact.email).find(wanted) == std::string::npos)
            continue;
        listed.push_back(contact.name);
        out << Field(contact.name) << '\t' << Field(contact.email) << '\n';
    }
    return out.str();
}

std::string DemoScoreService::AddFriend(const std::string& name, const std::string& email)
{
    std::lock_guard<std::mutex> guard(lock_);
    const bool known = std::any_of(data_.friends.begin(), data_.friends.end(),
                                   [&name](const Contact& contact) { return contact.name == name; });
    if (!name.empty() && !known)
        data_.friends.push_back({name, email, 0, false});
    return FriendsLocked();
}

std::string DemoScoreService::RemoveFriend(const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    data_.friends.erase(std::remove_if(data_.friends.begin(), data_.friends.end(),
                                       [&name](const Contact& contact) { return contact.name == name; }),
                        data_.friends.end());
    return FriendsLocked();
}

std::string DemoScoreService::Challenges(const std::string& list) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::ostringstream out;
    if (list == "history") {
        for (const Contact& contact : history_)
            out << Field(data_.playerName) << "\t0\t" << Field(contact.name) << '\t' << contact.points << '\n';
    } else if (list == "opponents") {
        for (const Player& rival : data_.rivals) {
            int64_t best = 0;
            for (const auto& score : rival.scores)
                best = std::max(best, score.second);
            out << Field(rival.name) << '\t' << std::min<int64_t>(best, 0x7fffffff) << '\n';
        }
    } else {
        const bool direct = list == "direct";
        for (const Contact& contact : data_.challengers)
            if (contact.direct == direct)
                out << Field(contact.name) << '\t' << contact.points << '\n';
    }
    return out.str();
}

void DemoScoreService::Confirm(const std::string& kind, const std::string& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    Contact challenged;
    challenged.name = name;
    if (kind == "random" && !data_.rivals.empty())
        challenged.name = data_.rivals[history_.size() % data_.rivals.size()].name;
    if (challenged.name.empty() || challenged.name == "?")
        return;
    // The points: a challenger's own, else a rival's best.
    for (const Player& rival : data_.rivals)
        if (rival.name == challenged.name)
            for (const auto& score : rival.scores)
                challenged.points =
                    int32_t(std::min<int64_t>(std::max<int64_t>(challenged.points, score.second), 0x7fffffff));
    for (const Contact& contact : data_.challengers)
        if (contact.name == challenged.name)
            challenged.points = contact.points;
    history_.push_back(challenged);
}

void DemoScoreService::Mount(httplib::Server& server, std::FILE* log)
{
    auto logLock = std::make_shared<std::mutex>();
    // Every answer checks the credentials first, then logs the path.
    auto guarded = [this, log, logLock](auto answer) {
        return [this, log, logLock, answer](const httplib::Request& request, httplib::Response& response) {
            const bool allowed = request.get_header_value("X-Game-Id") == gameId_ &&
                                 request.get_header_value("X-Game-Secret") == gameSecret_;
            if (log) {
                std::lock_guard<std::mutex> guard(*logLock);
                std::fprintf(log, "GET %s %s\n", request.path.c_str(), allowed ? "200" : "403");
                std::fflush(log);
            }
            if (!allowed) {
                response.status = 403;
                response.set_content("refused\n", "text/plain");
                return;
            }
            response.set_content(answer(request), "text/plain; charset=utf-8");
        };
    };
    auto number = [](const httplib::Request& request, const char* name, long fallback) {
        const std::string text = request.get_param_value(name);
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        return text.empty() || *end ? fallback : value;
    };
    server.Get("/v1/achievements", guarded([this](const httplib::Request&) { return Achievements(); }));
    server.Get("/v1/scores", guarded([this, number](const httplib::Request& request) {
                   return Scores(request.get_param_value("board"), int(number(request, "count", 50)));
               }));
    server.Get("/v1/submit", guarded([this, number](const httplib::Request& request) {
                   Submit(request.get_param_value("board"), number(request, "score", 0));
                   return std::string();
               }));
    server.Get("/v1/value", guarded([](const httplib::Request&) { return std::string("1\n"); }));
    auto param = [](const httplib::Request& request, const char* name) { return request.get_param_value(name); };
    server.Get("/v1/profile", guarded([this](const httplib::Request&) { return Profile(); }));
    server.Get("/v1/profile/update", guarded([this, param](const httplib::Request& request) {
                   return UpdateProfile(param(request, "name"), param(request, "email"));
               }));
    server.Get("/v1/friends", guarded([this](const httplib::Request&) { return Friends(); }));
    server.Get("/v1/friends/search", guarded([this, param](const httplib::Request& request) {
                   return SearchPlayers(param(request, "text"));
               }));
    server.Get("/v1/friends/add", guarded([this, param](const httplib::Request& request) {
                   return AddFriend(param(request, "name"), param(request, "email"));
               }));
    server.Get("/v1/friends/remove", guarded([this, param](const httplib::Request& request) {
                   return RemoveFriend(param(request, "name"));
               }));
    server.Get("/v1/challenges",
               guarded([this, param](const httplib::Request& request) { return Challenges(param(request, "list")); }));
    server.Get("/v1/challenges/confirm", guarded([this, param](const httplib::Request& request) {
                   Confirm(param(request, "kind"), param(request, "name"));
                   return std::string();
               }));
}
