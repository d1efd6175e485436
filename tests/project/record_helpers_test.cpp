/*
 * Checks that child records are picked by an exact match on the parent id and which role strings
 * count as conversation, using small local structs that carry just the id fields.
 */
#include <gtest/gtest.h>

#include "project/record_helpers.h"

using pagora::db::ChatMessage;
using pagora::project::chapters_of_book;
using pagora::project::is_conversation_role;
using pagora::project::scenes_of_chapter;

namespace pagora {
namespace {

struct TestChapter {
    std::string id;
    std::string book_id;
};
struct TestScene {
    std::string id;
    std::string chapter_id;
};

TEST(RecordHelpers, PicksByExactParentIdInListOrder) {
    // "c4" differs from "A" only in case, so a match that ignored case would return three entries
    // instead of c1 and c3.
    std::vector<TestChapter> chapters{{"c1", "A"}, {"c2", "B"}, {"c3", "A"}, {"c4", "a"}};
    auto of_a = chapters_of_book(chapters, "A");
    ASSERT_EQ(of_a.size(), 2u);
    EXPECT_EQ(of_a[0].get().id, "c1");
    EXPECT_EQ(of_a[1].get().id, "c3");
    // Equal addresses show that the result refers into the caller's vector, which must therefore
    // outlive it.
    EXPECT_EQ(&of_a[0].get(), &chapters[0]);
    EXPECT_TRUE(chapters_of_book(chapters, "Z").empty());

    std::vector<TestScene> scenes{{"s1", "x"}, {"s2", "y"}};
    auto of_y = scenes_of_chapter(scenes, "y");
    ASSERT_EQ(of_y.size(), 1u);
    EXPECT_EQ(of_y[0].get().id, "s2");
}

TEST(RecordHelpers, ConversationRoles) {
    for (const auto& [role, expected] : std::vector<std::pair<std::string, bool>>{
             {"user", true}, {"assistant", true}, {"User", false}, {"system", false}, {"tool", false}, {"", false}}) {
        ChatMessage message;
        message.role = role;
        EXPECT_EQ(is_conversation_role(message), expected) << role;
    }
}

}  // namespace
}  // namespace pagora
