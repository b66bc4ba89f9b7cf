/*
 * Estimates the clock offset to a peer from request and answer pairs, and uses it to map the
 * peer's times to local ones. Start opens a round, Tick records each request as pending, and
 * OnTimePacket matches an answer to its entry by sequence number and updates the medians.
 * AcceptServerTime adds the current offset, which is zero until a first sample arrives.
 */
#include "net/TimeSync.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <cstring>

void TimeSyncPacket::Encode(uint8_t out[kBytes]) const
{
    std::memcpy(out, &timeUs, 8);
    std::memcpy(out + 8, &sequence, 4);
    out[12] = request ? 1 : 0;
}

bool TimeSyncPacket::Decode(const uint8_t* bytes, uint32_t size)
{
    if (!bytes || size != kBytes)
        return false;
    std::memcpy(&timeUs, bytes, 8);
    std::memcpy(&sequence, bytes + 8, 4);
    request = bytes[12] != 0;
    return true;
}

void TimeSync::Reset()
{
    const uint32_t random = random_;
    *this = TimeSync();
    random_ = random;
}

void TimeSync::Start(uint64_t nowUs)
{
    active_ = true;
    pendingCount_ = 0;
    sampleCount_ = 0;
    nextRequestUs_ = nowUs;
}

double TimeSync::NextRandom()
{
    // xorshift32: in [0, 1).
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return double(random_ >> 1) / 2147483648.0;
}

void TimeSync::RemovePending(int index)
{
    pending_[index] = pending_[pendingCount_ - 1];
    --pendingCount_;
}

bool TimeSync::Tick(uint64_t nowUs, TimeSyncPacket& request)
{
    // Until the first sample arrives the interval is ignored, so successive calls send at once up
    // to the pending limit.
    if (!active_ || (sampleCount_ != 0 && nowUs < nextRequestUs_))
        return false;
    // Runs backwards because RemovePending moves the last entry, already checked here, into the
    // freed slot.
    for (int i = pendingCount_ - 1; i >= 0; --i)
        if (pending_[i].sequence < lowestAccepted_ || int64_t(nowUs - pending_[i].sendUs) > kPendingLifetimeUs)
            RemovePending(i);
    bool send = false;
    if (pendingCount_ < kMaxPending) {
        pending_[pendingCount_++] = Pending{nowUs, nextSequence_};
        request = TimeSyncPacket{nowUs, nextSequence_, true};
        ++nextSequence_;
        send = true;
    }
    nextRequestUs_ = nowUs + uint64_t(1000000.0 * (NextRandom() + 0.5));
    return send;
}

bool TimeSync::OnTimePacket(uint64_t nowUs, const TimeSyncPacket& packet, TimeSyncPacket& answer)
{
    lastReceiveUs_ = nowUs;
    if (packet.request) {
        answer = TimeSyncPacket{nowUs, packet.sequence, false};
        return true;
    }
    if (packet.sequence < lowestAccepted_)
        return false;
    // Answers count only in rising order: once 3 is in, late answers to 0 to 2 are dropped and
    // Tick discards their entries.
    lowestAccepted_ = packet.sequence + 1;
    int found = -1;
    for (int i = 0; i < pendingCount_; ++i)
        if (pending_[i].sequence == packet.sequence)
            found = i;
    if (found < 0)
        return false;
    if (sampleCount_ < kMaxSamples) {
        const int64_t roundTrip = int64_t(nowUs - pending_[found].sendUs);
        // Assumes equal travel time each way. Sent at 1000, stamped 5000 by the peer, received at
        // 1200: round trip 200, offset -3800 - 100 = -3900, so peer time 5000 maps to local 1100.
        const int64_t offset = (int64_t(nowUs) - int64_t(packet.timeUs)) - roundTrip / 2;
        samples_[sampleCount_++] = Sample{offset, roundTrip};
        const int n = sampleCount_;
        std::sort(samples_, samples_ + n, [](const Sample& a, const Sample& b) { return a.offsetUs < b.offsetUs; });
        // An odd count reads the middle sample twice, an even one averages the two middle samples:
        // n = 4 uses indices 2 and 1.
        offsetUs_ = (samples_[n / 2].offsetUs + samples_[(n - 1) / 2].offsetUs) / 2;
        std::sort(samples_, samples_ + n,
                  [](const Sample& a, const Sample& b) { return a.roundTripUs < b.roundTripUs; });
        roundTripUs_ = (samples_[n / 2].roundTripUs + samples_[(n - 1) / 2].roundTripUs) / 2;
        gConsole.Printf(SEVERITY_DEBUG, CHANNEL_NET, "TimeSync roundTripUS: %d/%d timeDiffUS: %d/%d", int(roundTrip),
                        int(roundTripUs_), int(offset), int(offsetUs_));
        if (sampleCount_ >= kMaxSamples)
            active_ = false;
    }
    RemovePending(found);
    return false;
}

TimeSync::ServerTime TimeSync::AcceptServerTime(uint64_t serverTimeUs, uint64_t nowUs, uint64_t& localTimeUs)
{
    if (hasServerTime_) {
        const uint64_t elapsed = nowUs > lastServerTimeLocalUs_ ? nowUs - lastServerTimeLocalUs_ : 0;
        // The first comparison keeps the unsigned subtraction from wrapping. Two seconds after the
        // last accepted time, a step of up to 32 s passes.
        if (serverTimeUs > lastServerTimeUs_ && serverTimeUs - lastServerTimeUs_ > elapsed + kMaxLeadUs)
            return ServerTime::FAR_OFF;
        if (serverTimeUs < lastServerTimeUs_) {
            // An anchor nothing agreed with yet gives way to a time far behind it.
            if (serverTimeConfirmed_ || lastServerTimeUs_ - serverTimeUs <= kMaxLeadUs)
                return ServerTime::LATE;
            hasServerTime_ = false;
        }
    }
    // Still true only when an earlier anchor agreed; a replaced anchor was cleared above, so its
    // successor starts unconfirmed.
    serverTimeConfirmed_ = hasServerTime_;
    hasServerTime_ = true;
    lastServerTimeUs_ = serverTimeUs;
    lastServerTimeLocalUs_ = nowUs;
    localTimeUs = uint64_t(int64_t(serverTimeUs) + offsetUs_);
    return ServerTime::ACCEPTED;
}
