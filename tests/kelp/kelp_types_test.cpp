#include <gtest/gtest.h>
#include "kelp.h"

TEST(Types, WidthsAndCharacterValue)
{
    EXPECT_EQ(sizeof(SINT), 2u);
    EXPECT_EQ(sizeof(ULONG), 4u);
    EXPECT_EQ(k_uch((TEXT)0xE9), 0xE9u);
    EXPECT_EQ(k_uch('A'), 65u);
}
