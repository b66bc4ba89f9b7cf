#pragma once
// TimeSync: the clock offset and round trip to one peer. While active it
// sends a request every 0.5 to 1.5 s (at most five pending); each answer gives
// a sample {offset, round trip}; the estimates are the medians of the
// samples. After ten samples it stops. AcceptServerTime turns the peer's
// update times into local time and refuses a time older than one accepted
// before, or one that leaps ahead of the peer's clock as this side has seen
// it run (the last accepted time plus the time since, plus kMaxLeadUs). The
// first time accepted is the clock's anchor until a later one agrees with
// it: until then a time far behind it (kMaxLeadUs) replaces it, so one
// hostile first stamp cannot refuse every later packet. Engine thread only; times are microseconds of the caller's
// clock, passed in, so a test can drive it.
//
// Time-sync packet on the wire (13 bytes): u64 time in microseconds, u32
// sequence number, u8 request flag (1 request, 0 answer).

#include <cstdint>

struct TimeSyncPacket {
    static constexpr uint32_t kBytes = 13;
    uint64_t timeUs = 0;
    uint32_t sequence = 0;
    bool request = false;

    void Encode(uint8_t out[kBytes]) const;
    // False for a packet of the wrong size.
    bool Decode(const uint8_t* bytes, uint32_t size);
};

class TimeSync {
public:
    static constexpr int kMaxPending = 5;
    static constexpr int kMaxSamples = 10;
    static constexpr int64_t kPendingLifetimeUs = 5000000;

    // The random intervals between requests come from this seed.
    explicit TimeSync(uint32_t seed = 1) : random_(seed ? seed : 1) {}

    void Reset();
    void Start(uint64_t nowUs);
    // Once per pass: true when request holds a request to send to the peer.
    bool Tick(uint64_t nowUs, TimeSyncPacket& request);
    // A packet from the peer. True when answer holds the answer to send back.
    bool OnTimePacket(uint64_t nowUs, const TimeSyncPacket& packet, TimeSyncPacket& answer);
    enum class ServerTime { ACCEPTED, LATE, FAR_OFF };
    static constexpr uint64_t kMaxLeadUs = 30000000;
    // nowUs: this side's clock at arrival. LATE: older than one accepted
    // before; FAR_OFF: outside the peer's clock. Only ACCEPTED sets localTimeUs.
    ServerTime AcceptServerTime(uint64_t serverTimeUs, uint64_t nowUs, uint64_t& localTimeUs);

    bool IsActive() const { return active_; }
    int64_t GetRoundTripUs() const { return roundTripUs_; }
    int64_t GetOffsetUs() const { return offsetUs_; }
    int GetSampleCount() const { return sampleCount_; }
    int GetPendingCount() const { return pendingCount_; }
    uint64_t GetLastReceiveUs() const { return lastReceiveUs_; }
    uint64_t GetLastServerTimeUs() const { return lastServerTimeUs_; }

private:
    struct Pending {
        uint64_t sendUs = 0;
        uint32_t sequence = 0;
    };
    struct Sample {
        int64_t offsetUs = 0;
        int64_t roundTripUs = 0;
    };
    void RemovePending(int index);
    double NextRandom();

    bool active_ = false;
    int64_t roundTripUs_ = 0;
    int64_t offsetUs_ = 0;
    Pending pending_[kMaxPending];
    int pendingCount_ = 0;
    Sample samples_[kMaxSamples];
    int sampleCount_ = 0;
    uint64_t nextRequestUs_ = 0;
    uint64_t lastReceiveUs_ = 0;
    uint64_t lastServerTimeUs_ = 0;
    uint64_t lastServerTimeLocalUs_ = 0;
    bool hasServerTime_ = false;
    bool serverTimeConfirmed_ = false;
    uint32_t nextSequence_ = 0;
    uint32_t lowestAccepted_ = 0;
    uint32_t random_;
};
