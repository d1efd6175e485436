/*
 * Pins down three small JSON helpers: reading an unsigned 64-bit number, wrapping text as a JSON
 * string, and reading a pending map value as a list of strings. Failures are json::Error
 * exceptions, and where the message matters its exact wording is compared.
 */
#include <gtest/gtest.h>

#include "providers/json_values.h"

using pagora::providers::JsonValue;
using pagora::providers::json_string_value;
using pagora::providers::json_value_as_u64;
using pagora::providers::next_map_value;

namespace pagora {
namespace {

// 18446744073709551615 is 2^64 - 1, the largest value that fits. A number stored as signed is
// accepted too, provided it is not negative.
TEST(JsonValues, UnsignedIntegersAndTheirFaults) {
    EXPECT_EQ(json_value_as_u64(JsonValue::parse("18446744073709551615")), 18446744073709551615u);
    EXPECT_EQ(json_value_as_u64(JsonValue::parse("0")), 0u);
    EXPECT_EQ(json_value_as_u64(JsonValue(std::int64_t{5})), 5u);
    // A negative integer has the right type but a bad value, hence the different wording. 2.0 is
    // refused although it is whole, and is printed with its fraction.
    const std::pair<const char*, const char*> faults[] = {
        {"-3", "invalid value: integer `-3`, expected u64"},
        {"1.5", "invalid type: floating point `1.5`, expected u64"},
        {"2.0", "invalid type: floating point `2.0`, expected u64"},
        {"\"7\"", "invalid type: string \"7\", expected u64"},
        {"null", "invalid type: null, expected u64"},
        {"[1]", "invalid type: sequence, expected u64"},
    };
    for (const auto& [text, message] : faults) {
        try {
            json_value_as_u64(JsonValue::parse(text));
            ADD_FAILURE() << text;
        } catch (const json::Error& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    EXPECT_EQ(json_string_value("a\"b").dump(), "\"a\\\"b\"");
}

// A single element that is not a string makes the whole list fail; no partial list is returned.
TEST(JsonValues, PendingListsOfTexts) {
    json::Document document = json::parse(R"({"names":["a","b"],"mixed":["a",1]})");
    EXPECT_EQ(next_map_value(document.root.find("names")), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(next_map_value(document.root.find("mixed")), json::Error);
    try {
        // A null pointer stands for a value that is not there, and gives an error rather than an
        // empty list.
        next_map_value(nullptr);
        ADD_FAILURE();
    } catch (const json::Error& error) {
        EXPECT_EQ(error.message(), "value is missing");
    }
}

}  // namespace
}  // namespace pagora
