#include "platform/grow_array.h"

#include <gtest/gtest.h>

#include <climits>

/* The failure test asks for more memory than the address space holds; under AddressSanitizer
 * that must come back as a null result, as it does from the C library. */
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

TEST(GrowArrayAppend, AppendsEachItemAfterTheOnesBefore)
{
    int *numbers = nullptr;
    int count = 0;
    for (int value : {7, -3, 42, 0, 9}) {
        ASSERT_TRUE(GrowArrayAppend(&numbers, &count, value));
        EXPECT_EQ(numbers[count - 1], value);
    }
    ASSERT_EQ(count, 5);
    EXPECT_EQ(numbers[0], 7);
    EXPECT_EQ(numbers[1], -3);
    EXPECT_EQ(numbers[2], 42);
    EXPECT_EQ(numbers[3], 0);
    EXPECT_EQ(numbers[4], 9);
    g_free(numbers);
}

TEST(GrowArrayAppend, RefusedCountsLeaveArrayAndCountAsTheyWere)
{
    char *kept = g_strdup("kept");
    char **list = g_new(char *, 1);
    list[0] = kept;
    char *item = g_strdup("new");
    for (int refused : {-1, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(refused);
        int count = refused;
        char **array = list;
        EXPECT_FALSE(GrowArrayAppend(&array, &count, item));
        EXPECT_EQ(count, refused);
        EXPECT_EQ(array, list);
        EXPECT_EQ(array[0], kept);
    }
    g_free(item);
    g_free(kept);
    g_free(list);
}

struct Block {
    char bytes[1 << 20];
};

TEST(GrowArrayAppend, FailedAllocationLeavesArrayAndCountAsTheyWere)
{
    static Block item;
    Block *blocks = g_new0(Block, 1);
    blocks[0].bytes[0] = 'x';
    Block *array = blocks;
    int count = INT_MAX - 1; /* one more slot would need about 2 PiB */
    EXPECT_FALSE(GrowArrayAppend(&array, &count, item));
    EXPECT_EQ(count, INT_MAX - 1);
    EXPECT_EQ(array, blocks);
    EXPECT_EQ(array[0].bytes[0], 'x');
    g_free(blocks);
}

} // namespace
