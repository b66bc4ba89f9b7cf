/*
 * Keeps registrations in the order they came and delivers each post synchronously. Post first
 * collects the ids of the matching registrations, then fetches and calls their handlers one by
 * one. The lock covers the list but not the running handlers, so a handler may itself add, remove
 * or post.
 */
#include "platform/services/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::Default()
{
    static NotificationCenter center;
    return center;
}

// An empty handler is ignored; a repeated registration gets its own id and is called once more per
// post.
void NotificationCenter::AddObserver(const void* owner, const std::string& name, const void* sender, Handler handler)
{
    if (!handler)
        return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    observers_.push_back({nextId_++, owner, name, sender, std::move(handler)});
}

void NotificationCenter::RemoveObserver(const void* owner)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [owner](const Observer& observer) { return observer.owner == owner; }),
                     observers_.end());
}

void NotificationCenter::Post(const std::string& name, const void* object, nlohmann::json userInfo)
{
    const Notification notification{name, object, std::move(userInfo)};
    // Ids, unlike iterators, survive changes to the vector; an observer added during delivery is
    // not listed here and waits for the next post.
    std::vector<uint64_t> matching;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (const Observer& observer : observers_)
            if ((observer.name.empty() || observer.name == name) && (!observer.sender || observer.sender == object))
                matching.push_back(observer.id);
    }
    for (uint64_t id : matching) {
        // Looked up again: an earlier handler may have removed this observer.
        Handler handler;
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            const auto found = std::find_if(observers_.begin(), observers_.end(),
                                            [id](const Observer& observer) { return observer.id == id; });
            if (found == observers_.end())
                continue;
            // A copy, so the handler stays alive while it runs even if it removes its own
            // registration.
            handler = found->handler;
        }
        handler(notification);
    }
}

size_t NotificationCenter::ObserverCount() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return observers_.size();
}
