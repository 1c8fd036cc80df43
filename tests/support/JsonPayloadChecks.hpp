#pragma once

#include "kit/base/VelJSON.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace vel::testing {

// Writes `value`, expects exactly `text`, and reads it back.
template <typename T>
void expectJsonForm(const T& value, std::string_view text) {
    EXPECT_EQ(textOf(VelJSON::encode(value)), text);
    const auto decoded = VelJSON::tryDecode<T>(bytesOf(text));
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(*decoded, value) << text;
}

// Takes a full JSON form of T (every key present) and checks the reading
// rules key by key: a missing required key fails, a missing or null optional
// one reads as absent, and a value of the wrong JSON type fails the whole
// payload whichever key it is in.
template <typename T>
void expectStrictKeys(std::string_view fullText, const std::set<std::string>& requiredKeys) {
    const Json full = Json::parse(fullText);
    ASSERT_TRUE(VelJSON::tryDecode<T>(bytesOf(fullText)).has_value()) << fullText;
    for (const auto& [key, value] : full.items()) {
        const bool required = requiredKeys.contains(key);
        Json without = full;
        without.erase(key);
        EXPECT_EQ(VelJSON::tryDecode<T>(bytesOf(without.dump())).has_value(), !required) << "without " << key;

        Json null = full;
        null[key] = nullptr;
        EXPECT_EQ(VelJSON::tryDecode<T>(bytesOf(null.dump())).has_value(), !required) << key << " null";

        Json wrong = full;
        wrong[key] = Json::object();  // an object is the wrong type for every field
        EXPECT_FALSE(VelJSON::tryDecode<T>(bytesOf(wrong.dump())).has_value()) << key << " an object";
    }
    for (const auto& key : requiredKeys) EXPECT_TRUE(full.contains(key)) << "the full form lacks " << key;
}

}  // namespace vel::testing
