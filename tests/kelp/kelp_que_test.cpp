// Circular queues with a head element.
#include <gtest/gtest.h>
#include <vector>
#include "kelp.h"

namespace {

struct Rec { K_QUE link; char name; };

std::vector<char> walk(K_QUE *head)
{
    std::vector<char> out;
    for (K_QUE *q = head->next; q != head; q = q->next) {
        EXPECT_EQ(q->next->prev, q) << "links disagree behind " << ((Rec *)q)->name;
        out.push_back(((Rec *)q)->name);
        if (out.size() > 16) break;
    }
    return out;
}

TEST(Queue, StaticHeadIsEmpty)
{
    static K_QUE head = K_QUEINIT(head);
    EXPECT_EQ(head.next, &head);
    EXPECT_EQ(head.prev, &head);
    EXPECT_TRUE(walk(&head).empty());
}

TEST(Queue, EnqueueAppendsAtTail)
{
    K_QUE head = K_QUEINIT(head);
    Rec a{{}, 'A'}, b{{}, 'B'}, c{{}, 'C'};
    k_enque(&a.link, &head);
    k_enque(&b.link, &head);
    k_enque(&c.link, &head);
    EXPECT_EQ(walk(&head), (std::vector<char>{'A', 'B', 'C'}));
    EXPECT_EQ(head.prev, &c.link);
    EXPECT_EQ(head.next, &a.link);
    EXPECT_EQ(a.link.prev, &head);
    EXPECT_EQ(c.link.next, &head);
}

TEST(Queue, DequeueUnlinksAndLeavesItemsFields)
{
    K_QUE head = K_QUEINIT(head);
    Rec a{{}, 'A'}, b{{}, 'B'}, c{{}, 'C'};
    for (Rec *r : {&a, &b, &c})
        k_enque(&r->link, &head);
    k_deque(&b.link);
    EXPECT_EQ(walk(&head), (std::vector<char>{'A', 'C'}));
    EXPECT_EQ(a.link.next, &c.link);
    EXPECT_EQ(c.link.prev, &a.link);
    EXPECT_EQ(b.link.prev, &a.link);
    EXPECT_EQ(b.link.next, &c.link);

    k_deque(&a.link);   // first element
    k_deque(&c.link);   // last and only
    EXPECT_EQ(head.next, &head);
    EXPECT_EQ(head.prev, &head);

    k_enque(&b.link, &head);   // a removed record can be queued again
    EXPECT_EQ(walk(&head), (std::vector<char>{'B'}));
}

}  // namespace
