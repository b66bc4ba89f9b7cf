#pragma once
// The default notification centre of the phone: named notifications with a
// sender and a user-information object, delivered at once, on the posting
// thread, to every observer registered for that name (or for every name)
// and that sender (or every sender), in registration order.
//
// Observers are removed by their owner; an observer removed while a
// notification is being delivered is not called after its removal. Any
// thread; handlers run on the poster's thread (the SDK posts on the main one).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender
    nlohmann::json userInfo;       // null when there is none
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& Default();

    // name empty: every name; sender null: every sender.
    void AddObserver(const void* owner, const std::string& name, const void* sender, Handler handler);
    // Removes every registration of the owner.
    void RemoveObserver(const void* owner);
    void Post(const std::string& name, const void* object, nlohmann::json userInfo = nullptr);
    size_t ObserverCount() const;

private:
    struct Observer {
        uint64_t id;
        const void* owner;
        std::string name;
        const void* sender;
        Handler handler;
    };

    mutable std::recursive_mutex lock_;
    std::vector<Observer> observers_;
    uint64_t nextId_ = 1;
};
