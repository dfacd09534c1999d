/*
 * Checks UUIDs through their text form: random ones must be canonical upper-case version 4 values,
 * and parsing must take either letter case of that one form.
 */
#include "OrvaneCore/Uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvane {
namespace {

TEST(Uuid, RandomIsVersion4UpperCaseAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = Uuid::random().string();
        ASSERT_EQ(text.size(), 36u);
        // Index 14 opens the third group, which begins with the version digit; index 19 opens the
        // fourth, where the variant bits allow 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, ParsesEitherCaseAndRejectsOtherForms) {
    const auto upper = Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    const auto lower = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(lower->string(), "0F8FAD5B-D9CB-469F-A165-70867728950E");

    // The row ending in G has the right length and hyphens, so it is refused for that digit alone.
    for (const char* bad :
         {"", "0F8FAD5BD9CB469FA16570867728950E", "0F8FAD5B-D9CB-469F-A165-70867728950",
          "0F8FAD5B-D9CB-469F-A165-70867728950E0", "0F8FAD5B-D9CB-469F-A165-70867728950G",
          " 0F8FAD5B-D9CB-469F-A165-70867728950E", "{0F8FAD5B-D9CB-469F-A165-70867728950}"}) {
        EXPECT_FALSE(Uuid::parse(bad)) << '"' << bad << '"';
    }
}

} // namespace
} // namespace orvane
