/*
 * Keeps a sliding window of five entry blocks over a ranked list and turns loaded entries into
 * display texts. OpenLeaderboard must run first, since it creates the blocks; each RequestInterval
 * call then moves the window and, when a needed block is missing, names it as the one to fetch and
 * answers false. The caller asks again once the block has been filled, and GetEntryTexts reads
 * from the three inner blocks. Player statistics are a separate table, looked up by name.
 */
#include "Engine/loop/LeaderboardViewer.h"

#include "ui/UITextBase.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// First ranks of the five blocks after OpenLeaderboard: block 2 starts at rank 1.
int32_t InitialFirstRank(int32_t block, int32_t size)
{
    // With size 100 the blocks start at -199, -99, 1, 101 and 201, so the first two cover no real
    // rank until the window moves.
    return 1 + (block - LeaderboardViewer::kMiddle) * size;
}

// The entry buffer and validEntries are left as they are; clearing loaded and scope is what makes
// the old contents unreadable.
void Reset(LeaderboardBlock& block, int64_t firstRank)
{
    block.loaded = false;
    block.scope = LeaderboardViewer::SCOPE_EMPTY;
    block.firstRank = int32_t(firstRank);
}

}  // namespace

LeaderboardViewer::LeaderboardViewer() = default;

LeaderboardViewer::~LeaderboardViewer()
{
    for (LeaderboardBlock*& block : blocks_) {
        delete block;
        block = nullptr;
    }
    // toFetch_ only points at one of the blocks deleted above and owns nothing.
    toFetch_ = nullptr;
}

int32_t LeaderboardViewer::OpenLeaderboard(int32_t /*unused1*/, int32_t /*unused2*/, const char* scopeName,
                                           uint32_t entryCount)
{
    requestedCount_ = entryCount;
    requestedCountCopy_ = entryCount;
    if (scopeName) {
        if (std::strcmp(scopeName, "Friends") == 0)
            scope_ = SCOPE_FRIENDS;
        else if (std::strcmp(scopeName, "UserScore") == 0)
            scope_ = SCOPE_USER_SCORE;
        else if (std::strcmp(scopeName, "Overall") == 0)
            scope_ = SCOPE_OVERALL;
    }
    // Read after the scope is set, because the Friends scope has a different block size.
    const int32_t size = GetBlockSize();
    for (int32_t i = 0; i < kBlocks; ++i) {
        if (!blocks_[i]) {
            // Blocks are created on the first open and reused by later ones. AllocateEntryBlock is
            // virtual, and a call from the base constructor would not reach an override.
            blocks_[i] = new LeaderboardBlock();
            blocks_[i]->entries = AllocateEntryBlock();
        }
        Reset(*blocks_[i], InitialFirstRank(i, size));
    }
    toFetch_ = nullptr;
    status_ = false;
    return 0;
}

bool LeaderboardViewer::Covers(const LeaderboardBlock& block, int32_t rank) const
{
    // In 64 bits: a rank far from the block (INT_MIN) must not overflow.
    const int64_t offset = int64_t(rank) - int64_t(block.firstRank);
    return offset >= 0 && offset < int64_t(GetBlockSize());
}

bool LeaderboardViewer::IsLoadedForScope(const LeaderboardBlock& block) const
{
    // A block loaded under another scope counts as missing.
    return block.loaded && block.scope == scope_;
}

void LeaderboardViewer::SlideDown()
{
    LeaderboardBlock* reused = blocks_[kBlocks - 1];
    for (int32_t i = kBlocks - 1; i > 0; --i)
        blocks_[i] = blocks_[i - 1];
    // After the shift blocks_[1] is the former first block, so the recycled block lands directly
    // before it. The other four keep their loaded entries.
    Reset(*reused, int64_t(blocks_[1]->firstRank) - GetBlockSize());
    blocks_[0] = reused;
}

void LeaderboardViewer::SlideUp()
{
    LeaderboardBlock* reused = blocks_[0];
    for (int32_t i = 0; i < kBlocks - 1; ++i)
        blocks_[i] = blocks_[i + 1];
    Reset(*reused, int64_t(blocks_[kBlocks - 2]->firstRank) + GetBlockSize());
    blocks_[kBlocks - 1] = reused;
}

void LeaderboardViewer::SlideTo(int32_t rank)
{
    if (!blocks_[kMiddle])
        return;
    const int64_t size = GetBlockSize();
    // With size 100 and the middle block at 1, rank 250 gives offset 249 and 2 steps up. Rank 0
    // gives offset -1 and must give -1 step, where plain division would give 0.
    const int64_t offset = int64_t(rank) - blocks_[kMiddle]->firstRank;
    // Blocks between the middle one and the rank (floor division).
    const int64_t steps = offset >= 0 ? offset / size : -((-offset + size - 1) / size);
    if (steps > kBlocks || steps < -kBlocks) {
        // Every block would be reused on the way: place them at once.
        const int64_t middleFirst = int64_t(blocks_[kMiddle]->firstRank) + steps * size;
        for (int32_t i = 0; i < kBlocks; ++i)
            Reset(*blocks_[i], middleFirst + (i - kMiddle) * size);
        if (toFetch_ && !toFetch_->loaded)
            toFetch_ = nullptr;
        return;
    }
    for (int64_t i = 0; i < steps; ++i)
        SlideUp();
    for (int64_t i = 0; i > steps; --i)
        SlideDown();
}

void LeaderboardViewer::FetchIfMissing(LeaderboardBlock& block)
{
    // The target changes only while the backend reports kFetchWaiting, so a block chosen earlier
    // is not replaced in any other state.
    if (!IsLoadedForScope(block) && fetchState_ == kFetchWaiting)
        toFetch_ = &block;
}

bool LeaderboardViewer::RequestInterval(int32_t firstRank, int32_t lastRank)
{
    if (!blocks_[kMiddle])
        return false;
    // Until SetPlayerEntry has been called, this scope only asks for the block at rank 1 and
    // leaves the requested range unrecorded.
    if (scope_ == SCOPE_USER_SCORE && !playerKnown_) {
        SlideTo(1);
        FetchIfMissing(*blocks_[kMiddle]);
        return false;
    }
    firstRequested_ = firstRank;
    lastRequested_ = lastRank;
    SlideTo(firstRank);
    if (!IsLoadedForScope(*blocks_[kMiddle])) {
        FetchIfMissing(*blocks_[kMiddle]);
        return false;
    }
    // For ranks 95 to 105 in blocks of 100, the first slide centres 1 to 100 and this one centres
    // 101 to 200. The first block moves to index 1, where GetEntryTexts still finds it.
    SlideTo(lastRank);
    if (IsLoadedForScope(*blocks_[kMiddle]))
        return true;
    FetchIfMissing(*blocks_[kMiddle]);
    return false;
}

LeaderboardViewer::EntryTexts LeaderboardViewer::GetEntryTexts(int32_t rank) const
{
    EntryTexts texts{kNoData, kNoData, kNoData};
    const LeaderboardBlock* block = nullptr;
    for (int32_t index : {1, 3, 2})
        if (blocks_[index] && Covers(*blocks_[index], rank)) {
            block = blocks_[index];
            break;
        }
    // Only an entry a loaded block of this scope holds is shown.
    if (!block || !IsLoadedForScope(*block) || !block->entries)
        return texts;
    // The block's own count is capped at the buffer size, so the offset cannot run past the array.
    const int32_t offset = rank - block->firstRank;
    const int32_t valid =
        block->validEntries < LeaderboardBlock::kEntries ? block->validEntries : LeaderboardBlock::kEntries;
    // Ranks past the entry count asked for are no part of the leaderboard shown.
    if (offset < 0 || offset >= valid || int64_t(rank) > int64_t(requestedCount_))
        return texts;
    const LeaderboardEntry& entry = block->entries[offset];
    texts.rank = std::to_string(entry.rank);
    // strnlen stops at the array's end, so a name filling all 128 bytes needs no terminator.
    texts.name.assign(entry.name, strnlen(entry.name, sizeof entry.name));
    texts.score = std::to_string(entry.score);
    return texts;
}

void LeaderboardViewer::GetData(int32_t rank, UITextBase* rankText, UITextBase* nameText, UITextBase* scoreText) const
{
    const EntryTexts texts = GetEntryTexts(rank);
    if (rankText)
        rankText->SetText(texts.rank.c_str());
    if (nameText)
        nameText->SetText(texts.name.c_str());
    if (scoreText)
        scoreText->SetText(texts.score.c_str());
}

void LeaderboardViewer::LoadPlayerStats(int32_t /*player*/)
{
    playerStatsValid_ = false;
}

void LeaderboardViewer::SetPlayerEntry(int32_t position, int64_t score)
{
    playerPosition_ = position;
    playerScore_ = score;
    playerKnown_ = true;
}

const LeaderboardViewer::Statistic* LeaderboardViewer::FindStatistic(const char* name) const
{
    if (!name)
        return nullptr;
    // The first matching name decides: if its index is out of range the answer is null, even when
    // a later entry has the same name.
    for (const StatName& entry : statNames_)
        if (strcasecmp(entry.name.c_str(), name) == 0)
            return entry.index >= 0 && entry.index < kStatistics ? &stats_[entry.index] : nullptr;
    return nullptr;
}

uint32_t LeaderboardViewer::GetPlayerScore(const char* name) const
{
    const Statistic* stat = FindStatistic(name);
    return stat ? stat->score : 0;
}

int32_t LeaderboardViewer::GetPlayerPosition(const char* name) const
{
    const Statistic* stat = FindStatistic(name);
    return stat ? stat->position : 0;
}

int32_t LeaderboardViewer::GetLeaderboardEntryCount(const char* name) const
{
    const Statistic* stat = FindStatistic(name);
    return stat ? stat->entryCount : 0;
}

void LeaderboardViewer::RaiseStat(int32_t index, uint32_t value)
{
    if (Statistic* stat = GetStatistic(index); stat && value > stat->score)
        stat->score = value;
}

std::unique_ptr<LeaderboardEntry[]> LeaderboardViewer::AllocateEntryBlock()
{
    // 101 entries fit the larger block size, so a change of scope needs no new buffers.
    return std::make_unique<LeaderboardEntry[]>(LeaderboardBlock::kEntries);
}
