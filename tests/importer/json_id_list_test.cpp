/*
 * Checks that id lists become compact JSON with lower-case control escapes and unescaped UTF-8,
 * and that invalid UTF-8 gives no value, or "[]" through the fallback.
 */
#include <gtest/gtest.h>

#include "importer/json_id_list.h"

namespace pagora::importer {
namespace {

TEST(JsonIdList, CompactWithLowerCaseEscapes) {
    EXPECT_EQ(to_json_id_list({}), "[]");
    EXPECT_EQ(to_json_id_list({"a", "b\"c\\", "\x01\x1f\n", "\u00e9"}), "[\"a\",\"b\\\"c\\\\\",\"\\u0001\\u001f\\n\",\"\u00e9\"]");
    EXPECT_EQ(to_json_id_list({"bad\xff"}), std::nullopt);
    EXPECT_EQ(json_or_empty_array(to_json_id_list({"bad\xff"})), "[]");
}

}  // namespace
}  // namespace pagora::importer
