/*
 * Checks the text form, ordering and generation of GUID values, then the hexadecimal text of
 * BitVector words. The two text forms run in opposite directions: a GUID is written from byte 15
 * down to byte 0, while a bit vector starts with the lowest four bits of its first word.
 * Uniqueness is tested by collecting texts in a set, across threads, and by comparing raw bytes
 * across a fork.
 */
#include "core/ids/GUID.h"
#include "core/ids/BitVector.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

TEST(GUIDTest, TextFormOfZeroAndOfKnownBytes)
{
    GUID zero;
    EXPECT_STREQ(GUIDText(zero).c_str(), "00000000-0000-0000-0000-000000000000");

    GUID guid;
    // Bytes become 0x00, 0x11, up to 0xFF. With both ends then replaced, byte 15 (0x12) must open
    // the text and byte 0 (0xAB) must close it.
    for (int i = 0; i < 16; ++i)
        guid.bytes[i] = uint8_t(i * 17);
    guid.bytes[15] = 0x12;
    guid.bytes[0] = 0xAB;
    const std::string text = GUIDText(guid).c_str();
    EXPECT_EQ(text, "12EEDDCC-BBAA-9988-7766-5544332211AB");
    GUID back;
    ASSERT_TRUE(GUID::FromString(back, text.c_str()));
    EXPECT_EQ(back, guid);
}

TEST(GUIDTest, FromStringRefusesBadTextAndLeavesTheOutput)
{
    GUID out;
    // A marker that a failed parse must not disturb. The second bad text goes wrong only at its
    // last digit, after the 33 that belongs to byte 3, so writing digits straight to the output
    // would show here.
    out.bytes[3] = 9;
    const char* bad[] = {"12EEDDCC-BBAA-9988-7766", "12EEDDCC-BBAA-9988-7766-5544332211AG",
                         "12EEDDCCBBAA-9988-7766-5544332211AB", ""};
    for (const char* text : bad) {
        EXPECT_FALSE(GUID::FromString(out, text)) << text;
        EXPECT_EQ(out.bytes[3], 9);
    }
}

TEST(GUIDTest, OrderIsDecidedFromByteFifteenDown)
{
    GUID a, b;
    a.bytes[0] = 200;
    b.bytes[15] = 1;
    EXPECT_LT(GUID::Compare(a, b), 0);
    EXPECT_TRUE(a < b);
    // Byte 15 now ties, so the comparison runs down to byte 0, where 200 beats 0.
    a.bytes[15] = 1;
    EXPECT_GT(GUID::Compare(a, b), 0);
    EXPECT_EQ(GUID::Compare(a, a), 0);
}

TEST(GUIDTest, GeneratedValuesCarryLayoutBitsAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        GUID guid;
        GUID::Generate(guid);
        // These are the variant and version bits of a random (version 4) UUID: the third text
        // group starts with 4, the fourth with 8, 9, A or B.
        EXPECT_EQ(guid.bytes[7] & 0xC0, 0x80);
        EXPECT_EQ(guid.bytes[9] & 0xF0, 0x40);
        seen.insert(GUIDText(guid).c_str());
    }
    EXPECT_EQ(seen.size(), 1000u);
}

// Identifiers made on several threads at once, and on both sides of a fork,
// never repeat: the random bytes one system call fetches for many of them are
// neither shared between threads nor handed out again by a forked child.
TEST(GUIDTest, ThreadsAndForkedChildrenNeverRepeatAnIdentifier)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 600;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i) {
                GUID guid;
                GUID::Generate(guid);
                // No lock is needed: the outer vector is already full size and each thread appends
                // only to its own list.
                made[size_t(t)].push_back(GUIDText(guid).c_str());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> seen;
    for (const std::vector<std::string>& list : made)
        seen.insert(list.begin(), list.end());
    EXPECT_EQ(seen.size(), size_t(kThreads * kEach));

    // This thread has bytes fetched and left over; the child's next
    // identifier must not be the one the parent makes next.
    GUID first;
    GUID::Generate(first);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GUID inChild;
        GUID::Generate(inChild);
        const ssize_t written = write(fds[1], inChild.bytes, sizeof(inChild.bytes));
        // _exit skips exit handlers and the flushing of stdio buffers inherited from the parent,
        // so the child does not repeat the test program's output.
        _exit(written == ssize_t(sizeof(inChild.bytes)) ? 0 : 1);
    }
    // With the parent's write end closed, the read below sees end of file if the child dies early,
    // instead of blocking.
    close(fds[1]);
    GUID fromChild;
    EXPECT_EQ(read(fds[0], fromChild.bytes, sizeof(fromChild.bytes)), ssize_t(sizeof(fromChild.bytes)));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    GUID inParent;
    GUID::Generate(inParent);
    EXPECT_NE(GUID::Compare(fromChild, inParent), 0);
    EXPECT_NE(GUID::Compare(fromChild, first), 0);
}

TEST(BitVectorTest, TextRoundTripAndBadDigit)
{
    const uint32_t word = 0x1F;
    char text[9];
    BitVector::ToString(&word, 1, text);
    // 0x1F gives F first, then 1, then six zeros; the ninth character of the buffer holds the
    // terminator.
    EXPECT_STREQ(text, "F1000000");
    uint32_t back = 0;
    EXPECT_TRUE(BitVector::FromString(&back, 1, "f1000000"));
    EXPECT_EQ(back, 0x1Fu);
    EXPECT_FALSE(BitVector::FromString(&back, 1, "0000000G"));

    const uint32_t three[3] = {0x12345678, 0, 0xFFFFFFFF};
    char longText[25];
    BitVector::ToString(three, 3, longText);
    EXPECT_STREQ(longText, "87654321"
                           "00000000"
                           "FFFFFFFF");
}
