/*
 * Checks the counted, shared text behind String and the pool that hands out fixed-size cells.
 * Assignment makes two Strings hold one representation, and a write or an append through one of
 * them first gives it a text of its own. The tests see this through representation() and refs(),
 * not just the characters. The pool tests follow cell addresses through allocation, release and
 * reuse.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cell_pool.h"
#include "core/string.h"

TEST(StringTest, AssignmentSharesAndSelfAssignmentKeepsTheText) {
    String a("hello");
    String b;
    b = a;
    EXPECT_EQ(a.representation(), b.representation());
    EXPECT_EQ(a.refs(), 2);
    String& same = a;
    // The count must still be 2 afterwards: one too low would free the text under b, one too high
    // would never free it.
    a = same;
    EXPECT_STREQ(a.chars(), "hello");
    EXPECT_EQ(a.refs(), 2);
}

TEST(StringTest, AppendingToASharedTextLeavesTheOtherHolderAlone) {
    String a("abc");
    String b;
    b = a;
    b += "def";
    EXPECT_STREQ(a.chars(), "abc");
    EXPECT_EQ(a.refs(), 1);
    EXPECT_STREQ(b.chars(), "abcdef");
    EXPECT_EQ(b.length(), 6);
    EXPECT_NE(a.representation(), b.representation());
}

TEST(StringTest, AppendingToAnUnsharedTextKeepsItsRepresentation) {
    String a("abc");
    const StringRep* before = a.representation();
    a += String("de");
    // Source and destination are the same text here, so the append must go by the 5 characters
    // there before it, giving 10.
    a += a;
    EXPECT_EQ(a.representation(), before);
    EXPECT_STREQ(a.chars(), "abcdeabcde");
    EXPECT_EQ(a.length(), 10);
}

TEST(StringTest, ConcatenationMakesANewTextAndLeavesTheOperands) {
    String a("dir"), b("/name");
    String joined = a + b;
    EXPECT_STREQ(joined.chars(), "dir/name");
    EXPECT_EQ(joined.length(), 8);
    EXPECT_EQ(joined.refs(), 1);
    EXPECT_STREQ(a.chars(), "dir");
    EXPECT_STREQ(b.chars(), "/name");
}

TEST(StringTest, WritingANulShortensTheTextButNotItsLength) {
    String path("/usr/local");
    path[4] = '\0';
    EXPECT_STREQ(path.chars(), "/usr");
    // The length is stored, not measured: the NUL at index 4 ends the C string at "/usr", but all
    // 10 characters still count.
    EXPECT_EQ(path.length(), 10);
}

TEST(StringTest, WritingIntoASharedTextCopiesItFirst) {
    String a("abc/def");
    a[3] = '\0';
    String b;
    b = a;
    b[5] = 'X'; // past the NUL, within the stored length
    EXPECT_STREQ(a.chars(), "abc");
    // Compared by memcmp over 7 bytes, since a string comparison would stop at the NUL; "dXf"
    // behind it shows that the copy went by the stored length.
    EXPECT_EQ(std::memcmp(b.chars(), "abc\0dXf", 7), 0);
    EXPECT_EQ(a.refs(), 1);
    EXPECT_EQ(b.refs(), 1);
}

TEST(StringTest, AdoptTakesTheArrayWithoutCopying) {
    char* heap = new char[4]{'x', 'y', 'z', '\0'};
    String s = String::adopt(heap);
    // The same pointer shows that nothing was copied; the String owns the array now, so the test
    // does not delete it.
    EXPECT_EQ(s.chars(), heap);
    EXPECT_EQ(s.length(), 3);
}

// fatal_error writes to standard output; send it where the death test looks.
void index_into_five_chars(int index) {
    // Runs in the death test's child process, so the test program's own standard output stays as
    // it was.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    String s("12345");
    s[index] = 'x';
}

TEST(StringDeathTest, IndexOutsideTheTextIsFatal) {
    EXPECT_EXIT(index_into_five_chars(-1), testing::ExitedWithCode(1),
                "range error: -1 out of bounds");
    // Index 5 is where the closing NUL stands, and it is refused too; 4 is the last index allowed.
    EXPECT_EXIT(index_into_five_chars(5), testing::ExitedWithCode(1),
                "range error: 5 out of bounds");
    String s("12345");
    s[4] = 'x';
    EXPECT_STREQ(s.chars(), "1234x");
}

struct Record {
    void* link;
    char payload[24];
};

TEST(CellPoolTest, CellsComeInAddressOrderFromBlocksOfFifty) {
    CellPool pool{sizeof(Record), offsetof(Record, link)};
    std::vector<char*> cells;
    // The first 50 cells use up one block, and the 51st makes the pool get another.
    for (int i = 0; i < 51; ++i)
        cells.push_back(static_cast<char*>(pool_allocate(pool, sizeof(Record))));
    for (int i = 1; i < 50; ++i)
        EXPECT_EQ(cells[i], cells[0] + i * sizeof(Record)) << "cell " << i;
    bool second_block = cells[50] < cells[0] || cells[50] >= cells[0] + 50 * sizeof(Record);
    EXPECT_TRUE(second_block);

    pool_release(pool, cells[7], sizeof(Record));
    pool_release(pool, cells[3], sizeof(Record));
    // Released cells come back last in, first out: 3, then 7. After them the pool goes on with the
    // second cell of the second block.
    EXPECT_EQ(pool_allocate(pool, sizeof(Record)), cells[3]);
    EXPECT_EQ(pool_allocate(pool, sizeof(Record)), cells[7]);
    EXPECT_EQ(pool_allocate(pool, sizeof(Record)), cells[50] + sizeof(Record));
    // A pool never gives its blocks back; this one is the test's own.
    std::free(cells[0]);
    // The first cell of a block has the block's own address, the only one that free accepts.
    std::free(cells[50]);
}

TEST(CellPoolTest, OtherSizesGoToTheGeneralAllocator) {
    CellPool pool{sizeof(Record), offsetof(Record, link)};
    void* odd = pool_allocate(pool, sizeof(Record) + 8);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(pool.free_head, nullptr);
    // The size given decides where the memory goes back to, so it must be the one it was allocated
    // with.
    pool_release(pool, odd, sizeof(Record) + 8);
    EXPECT_EQ(pool.free_head, nullptr);
}
