#pragma once
// A serial dispatch queue of the platform: work posted from any thread runs,
// in posting order, on the queue's own thread (the phone's named serial
// queues and its global background queue). Sync waits until everything posted
// before it has run, which is how tests meet the queue without sleeping.
//
// Post, Sync: any thread except the queue's own (Sync from the queue's thread
// would wait for itself and returns at once). The destructor runs what is
// still queued, then ends the thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class DispatchQueue {
public:
    explicit DispatchQueue(std::string name);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& GetName() const { return name_; }
    void Post(std::function<void()> work);
    void Sync();
    bool IsCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Loop();

    std::string name_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> items_;
    unsigned long long posted_ = 0;
    unsigned long long done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};
