#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/string.h"
#include "core/text_pool.h"

namespace {

String pooled(const std::string& text) {
    char* chars = pool_text(text.size());
    std::memcpy(chars, text.c_str(), text.size() + 1);
    return String::adopt(chars);
}

} // namespace

TEST(TextPoolTest, PooledTextsBehaveAsStrings) {
    String a = pooled("first line");
    String b = pooled("second line");
    EXPECT_STREQ(a.chars(), "first line");
    EXPECT_STREQ(b.chars(), "second line");
    String shared;
    shared = a;
    shared += " and more"; // a shared pooled text is copied, then released
    EXPECT_STREQ(a.chars(), "first line");
    EXPECT_STREQ(shared.chars(), "first line and more");
    a += "!"; // the only holder: its pooled text is released for a new one
    EXPECT_STREQ(a.chars(), "first line!");
    b[0] = 'S';
    EXPECT_STREQ(b.chars(), "Second line");
}

TEST(TextPoolTest, ChunksFillReleaseAndRefill) {
    // Enough texts for several chunks, released and made again: texts stay
    // intact and ordinary new[] texts are freed as before.
    for (int round = 0; round < 3; ++round) {
        std::vector<String> lines;
        for (int i = 0; i < 20000; ++i)
            lines.push_back(pooled("line " + std::to_string(i) + std::string(i % 90, 'x')));
        lines.push_back(pooled(std::string(200000, 'h'))); // too large for a chunk
        lines.push_back(String("from new[]"));
        for (int i = 0; i < 20000; i += 997)
            EXPECT_EQ(lines[i].chars(), "line " + std::to_string(i) + std::string(i % 90, 'x'));
        EXPECT_EQ(lines[20000].length(), 200000);
        for (std::size_t i = 0; i < lines.size(); i += 2)
            lines[i] = String(); // release every other one first
    }
}
