/*
 * Carries datagrams between sockets through one inbox per bound port. Binding a port creates its
 * inbox, sending decides at once whether the datagram is lost, delayed, doubled or held back, and
 * receiving takes the first queued one that is due. Time comes only from the receivers, whose
 * latest clock value is shared by the whole network and stamps what is sent next. The network's
 * mutex guards the inboxes, their generators and the counters.
 */
#include "net/InProcessNetwork.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kLoopbackIp = 0x7F000001;
}

// A thin handle on the network that stores only its port; port 0 means not open. The inbox and its
// waiting datagrams belong to the network.
class InProcessSocket : public DatagramSocket {
public:
    explicit InProcessSocket(InProcessNetwork& network) : network_(network) {}
    ~InProcessSocket() override { Close(); }

    bool Open(uint16_t port) override
    {
        // Opening again gives up the old port and what was waiting there, even if the new bind
        // then fails.
        Close();
        // Bind replaces a port of 0 with the one it picked, so the line below stores the real
        // port.
        if (!network_.Bind(port))
            return false;
        port_ = port;
        return true;
    }
    void Close() override
    {
        if (port_)
            network_.Unbind(port_);
        port_ = 0;
    }
    uint16_t LocalPort() const override { return port_; }
    bool Resolve(const char* host, uint16_t port, NetAddress& out) override
    {
        if (!host || !*host)
            return false;
        out = NetAddress{kLoopbackIp, port};
        return true;
    }
    bool SendTo(const NetAddress& to, const uint8_t* data, uint32_t size) override
    {
        if (!port_)
            return false;
        // The result is true even if the network drops the datagram, as with UDP. The final 0 is a
        // time that Send ignores.
        network_.Send(NetAddress{kLoopbackIp, port_}, to, data, size, 0);
        return true;
    }
    int Receive(uint8_t* buffer, uint32_t capacity, NetAddress& from, uint64_t nowUs) override
    {
        return port_ ? network_.Receive(port_, buffer, capacity, from, nowUs) : -1;
    }

private:
    InProcessNetwork& network_;
    uint16_t port_ = 0;
};

// Open inboxes hold their own copy of the faults, so both they and the default for later binds are
// updated. Datagrams already queued keep their delivery time.
void InProcessNetwork::SetFaults(const LinkFaults& faults)
{
    std::lock_guard<std::mutex> guard(lock_);
    faults_ = faults;
    for (auto& [port, inbox] : inboxes_)
        inbox.faults = faults;
}

std::unique_ptr<DatagramSocket> InProcessNetwork::CreateSocket()
{
    return std::make_unique<InProcessSocket>(*this);
}

uint64_t InProcessNetwork::GetDropped() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}

uint64_t InProcessNetwork::GetDelivered() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return delivered_;
}

bool InProcessNetwork::Bind(uint16_t& port)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (port == 0) {
        // If 40000 was bound explicitly, the first request for a free port gets 40001 and the next
        // search starts at 40002.
        while (inboxes_.count(nextPort_))
            ++nextPort_;
        port = nextPort_++;
    }
    if (inboxes_.count(port))
        return false;
    Inbox& inbox = inboxes_[port];
    inbox.faults = faults_;
    // The seed depends on the network's seed and the port, not on the order of binding. Binding a
    // port again restarts its sequence.
    inbox.random.seed(seed_ * 65599u + port);
    return true;
}

void InProcessNetwork::Unbind(uint16_t port)
{
    std::lock_guard<std::mutex> guard(lock_);
    inboxes_.erase(port);
}

void InProcessNetwork::Send(const NetAddress& from, const NetAddress& to, const uint8_t* data, uint32_t size, uint64_t)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto found = inboxes_.find(to.port);
    if (found == inboxes_.end() || to.ip != kLoopbackIp) {
        ++dropped_;
        return;
    }
    // The receiving port's faults and generator apply, whoever sends.
    Inbox& inbox = found->second;
    std::uniform_real_distribution<float> chance(0.0f, 1.0f);
    if (chance(inbox.random) < inbox.faults.loss) {
        ++dropped_;
        return;
    }
    Datagram datagram;
    datagram.from = from;
    datagram.bytes.assign(data, data + size);
    // With the last receive at 1000000, a delay of 50000 and a drawn jitter of 3000, the datagram
    // is due at 1053000.
    uint64_t delay = inbox.faults.delayUs;
    if (inbox.faults.jitterUs)
        delay += std::uniform_int_distribution<uint64_t>(0, inbox.faults.jitterUs)(inbox.random);
    // Senders do not pass their clock: the last receiver's clock stands in.
    datagram.deliverUs = lastNowUs_ + delay;
    const bool twice = chance(inbox.random) < inbox.faults.duplicate;
    // The chance is drawn before the inbox is checked, so the number of draws does not depend on
    // what is held. At most one datagram is held, and Receive does not see it until a later one to
    // this port survives the loss draw. If A is held and B follows, the queue gets B, then A.
    if (chance(inbox.random) < inbox.faults.reorder && inbox.held.empty()) {
        inbox.held.push_back(datagram);
        if (twice)
            inbox.queue.push_back(datagram);
        return;
    }
    inbox.queue.push_back(datagram);
    if (twice)
        inbox.queue.push_back(datagram);
    // A held datagram goes behind the one that overtook it.
    for (Datagram& held : inbox.held)
        inbox.queue.push_back(std::move(held));
    inbox.held.clear();
}

int InProcessNetwork::Receive(uint16_t port, uint8_t* buffer, uint32_t capacity, NetAddress& from, uint64_t nowUs)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Receivers may pass different clocks; the maximum keeps the shared one from running
    // backwards.
    lastNowUs_ = std::max(lastNowUs_, nowUs);
    auto found = inboxes_.find(port);
    if (found == inboxes_.end())
        return -1;
    std::vector<Datagram>& queue = found->second.queue;
    for (size_t i = 0; i < queue.size(); ++i) {
        // A datagram not yet due is passed over, not waited for, so jitter alone can also change
        // the order.
        if (queue[i].deliverUs > nowUs)
            continue;
        Datagram datagram = std::move(queue[i]);
        queue.erase(queue.begin() + long(i));
        from = datagram.from;
        std::memcpy(buffer, datagram.bytes.data(), std::min<size_t>(capacity, datagram.bytes.size()));
        // Each copy of a doubled datagram counts. An empty datagram returns 0, which differs from
        // the -1 for none waiting.
        ++delivered_;
        return int(datagram.bytes.size());
    }
    return -1;
}
