/*
 * Exercises a doubly linked list whose links live in the elements, so the caller names the link
 * members on every Append and Remove. Walk flattens a list into text in both directions, and the
 * test compares that text after taking one of three nodes out.
 */
#include "core/containers/IntrusiveList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Node {
    char name = 0;
    Node* previous = nullptr;
    Node* next = nullptr;
};

std::string Walk(const IntrusiveList<Node>& list)
{
    // The backward walk inserts at the front, so a sound list gives two equal strings. A stale
    // link shows both, as in "ac but backwards abc".
    std::string forward;
    for (const Node* n = list.first; n; n = n->next)
        forward += n->name;
    std::string backward;
    for (const Node* n = list.last; n; n = n->previous)
        backward.insert(backward.begin(), n->name);
    return forward == backward ? forward : forward + " but backwards " + backward;
}

}  // namespace

// Removing the first, a middle or the last element keeps both directions
// linked and the ends right, and clears the removed element's pointers.
TEST(IntrusiveListTest, RemovingAnyElementKeepsBothDirectionsLinked)
{
    struct Case {
        int removed;
        const char* left;
    };
    const Case cases[] = {{0, "bc"}, {1, "ac"}, {2, "ab"}};
    for (const Case& c : cases) {
        Node nodes[3] = {{'a'}, {'b'}, {'c'}};
        IntrusiveList<Node> list;
        for (Node& n : nodes)
            list.Append(&n, &Node::previous, &Node::next);
        ASSERT_EQ(Walk(list), "abc");
        list.Remove(&nodes[c.removed], &Node::previous, &Node::next);
        EXPECT_EQ(Walk(list), c.left) << c.removed;
        EXPECT_EQ(nodes[c.removed].previous, nullptr);
        EXPECT_EQ(nodes[c.removed].next, nullptr);
    }
    // With a single element, first and last are the same node, so its removal has to reset both
    // ends.
    Node only{'x'};
    IntrusiveList<Node> list;
    list.Append(&only, &Node::previous, &Node::next);
    list.Remove(&only, &Node::previous, &Node::next);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}
