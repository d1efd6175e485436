/*
 * Checks the text rules that correct and complete a router's decision about a chat message. One
 * set works on the message and its mentions: it finds references, detects writes, and fills in
 * queries and a title. A second set also looks at the conversation, so that a bare "yes" can
 * confirm an earlier proposal. Most tests are tables whose rows start from a known decision and
 * compare the fields after the rules have run. The last test covers the helpers that pick context
 * and words from text.
 */
#include <gtest/gtest.h>

#include "chat_turn/intent_rules.h"
#include "chat_turn/routing.h"

namespace pagora::chat_turn {
namespace {

// Takes the decision by value, because the rules change it in place. By default it stands for a
// router that found nothing.
RouterDecision routed(const std::string& message, RouterDecision decision = {},
                      const std::vector<std::string>& mentions = {}) {
    apply_router_rules(decision, message, mentions);
    return decision;
}

TEST(IntentRules, ReferencesAndChapterNumbers) {
    struct Case {
        std::string message;
        std::vector<StructuralRef> refs;
        std::vector<std::string> chapters;
    };
    // Spelled numbers, cardinal or ordinal, become digits, so "nineteenth" gives "19". Quoted
    // names are lowercased and kept as references, but only numbered chapters enter the chapter
    // list: scene 18 and book 4 stay out of it. The plural forms in the last two rows match
    // nothing.
    const Case cases[] = {
        {"Chapter three feels slow", {{"chapter", "3"}}, {"3"}},
        {"What happens in chapter fourteen?", {{"chapter", "14"}}, {"14"}},
        {"Compare chapter sixteen with chapter nineteenth", {{"chapter", "16"}, {"chapter", "19"}}, {"16", "19"}},
        {"chapter seventeen, scene eighteen, book four", {{"chapter", "17"}, {"scene", "18"}, {"book", "4"}}, {"17"}},
        {"Let's look at chapter 'The Long Night'", {{"chapter", "the long night"}}, {}},
        {"In chapter 12 and book \"Tides\"", {{"chapter", "12"}, {"book", "tides"}}, {"12"}},
        {"The chapters fourteenth", {}, {}},
        {"Chapter fourteenths", {}, {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.message);
        RouterDecision decision = routed(entry.message);
        EXPECT_EQ(decision.structural_refs, entry.refs);
        EXPECT_EQ(decision.chapters, entry.chapters);
    }
    // The router's own references keep their place; number words among them become digits.
    RouterDecision from_router;
    // Since the router already gave a reference and a chapter, chapter 9 from the message is not
    // added. "Fifth" becomes "5", while the capital in "Chapter" is left alone.
    from_router.structural_refs = {{"Chapter", "Fifth"}};
    from_router.chapters = {"2"};
    RouterDecision decision = routed("in chapter 9", from_router);
    EXPECT_EQ(decision.structural_refs, (std::vector<StructuralRef>{{"Chapter", "5"}}));
    EXPECT_EQ(decision.chapters, (std::vector<std::string>{"2"}));
}

TEST(IntentRules, WriteDetectionAndTone) {
    struct Case {
        const char* message;
        bool router_write;
        Tone router_tone;
        bool write;
        Tone tone;
    };
    // The rows come in contrasting pairs. A command sets the write flag, but "Can you fix" does
    // not. "What do you think?" cancels a write the router had set and makes the tone
    // conversational, whereas "Any ideas" leaves both alone. The word "address" must not pass for
    // "add". A write about a scene turns the tone canonical, while one about a character keeps the
    // router's tone.
    const Case cases[] = {
        {"Delete the character Mara", false, Tone::analytical, true, Tone::analytical},
        {"Can you fix the pacing", false, Tone::conversational, false, Tone::conversational},
        {"Please turn it into a scene", false, Tone::conversational, true, Tone::canonical},
        {"Write a new scene for the harbour", false, Tone::conversational, true, Tone::canonical},
        {"Rewrite the storm scene. What do you think?", true, Tone::canon_edit, false, Tone::conversational},
        {"Should I change the ending? What do you think?", true, Tone::canonical, false, Tone::conversational},
        {"Rewrite the storm scene", true, Tone::canon_edit, true, Tone::canonical},
        {"Update the character Tom. Any ideas", true, Tone::canon_edit, true, Tone::canon_edit},
        {"Tell me about the address", false, Tone::conversational, false, Tone::conversational},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.message);
        RouterDecision router;
        router.write_action = entry.router_write;
        router.tone = entry.router_tone;
        RouterDecision decision = routed(entry.message, router);
        EXPECT_EQ(decision.write_action, entry.write);
        EXPECT_EQ(decision.tone, entry.tone);
    }
}

TEST(IntentRules, QueriesAndTitles) {
    struct Case {
        std::string message;
        std::vector<std::string> mentions;
        std::vector<std::string> queries;
        std::optional<std::string> title;
    };
    // Titles use at most six words and 40 bytes, and a cut falls back to the last space. "Describe
    // the lighthouse keeper in Chapter" has 41 bytes, so "Chapter" is dropped and dots are added.
    // A single long word has no space and is cut at byte 40. In the accented row six words take 31
    // characters but 42 bytes, so the sixth goes. Words starting with "@" are left out of titles,
    // which is why "@[Location:Old Harbour]" leaves "Harbour]". Tom is in the mention list but not
    // in the message, so only Mara becomes a query.
    const Case cases[] = {
        {"Can you help me?", {}, {}, "Can you help me?"},
        {"How does @Mara feel in chapter 3 about the storm", {"Mara", "Tom"}, {"Mara"}, "How does feel in chapter 3"},
        {"Describe the lighthouse keeper in Chapter 2 please", {}, {"lighthouse keeper in"}, "Describe the lighthouse keeper in..."},
        {"@[Character:Mara] @[Location:Old Harbour]", {}, {"[Character:Mara] [Location:Old Harbour]"}, "Harbour]"},
        {"@Mara @Tom", {}, {"Mara Tom"}, std::nullopt},
        {"Supercalifragilisticexpialidocious-and-then-some words", {}, {"Supercalifragilisticexpialidocious-and-then-some words"},
         "Supercalifragilisticexpialidocious-and-t..."},
        {"Ünïcödé wörds ärë fïnë büt thïs önë ïs löng", {}, {"Ünïcödé wörds ärë fïnë büt thïs önë ïs löng"},
         "Ünïcödé wörds ärë fïnë büt..."},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.message);
        RouterDecision decision = routed(entry.message, {}, entry.mentions);
        EXPECT_EQ(decision.search_queries, entry.queries);
        EXPECT_EQ(decision.title, entry.title);
    }
    // Queries and a title that the router has set are kept, so the mention of Kael adds nothing.
    RouterDecision from_router;
    from_router.search_queries = {"Lumen"};
    from_router.title = "";
    RouterDecision decision = routed("Tell me about Kael", from_router, {"Kael"});
    EXPECT_EQ(decision.search_queries, (std::vector<std::string>{"Lumen"}));
    EXPECT_EQ(decision.title, "");
}

TEST(IntentRules, TurnStageConfirmationsAndFollowUps) {
    const std::vector<MessageInput> history{
        {"user", "Update @[Character:Mara] and @[Location:Harbour], also @[character:mara]"},
        {"assistant", "I suggest two changes."},
        {"user", "Hmm, @[Item:Key]"},
        {"assistant", "Shall I apply them?"},
    };
    // The same conversation as it is stored, with the proposal marker still in front of the last
    // reply. The rules take both forms, and only this one shows that changes were proposed.
    const std::vector<MessageInput> stored{
        history[0], history[1], history[2],
        {"assistant", "<!--tool_proposals:[{\"tool_name\":\"update_character\"}]-->\nShall I apply them?"},
    };
    struct Case {
        const char* name;
        std::string message;
        std::vector<MessageInput> history;
        std::vector<MessageInput> markers;
        bool write;
        Tone tone;
        TaskType task;
        std::vector<std::string> mentions;
    };
    // A confirmation collects mentions from the newest user message backwards: "mara" is already
    // there, then come Key and Harbour, and Mara is skipped as a duplicate regardless of case.
    // With a proposal marker the tone and the task become canon_edit; without one the tone is
    // canonical and the task stays a question. A confirmation needs earlier messages and must be
    // the whole message. A follow-up verb sets only the write flag.
    const Case cases[] = {
        {"confirmation after proposals", "Yes please!", history, stored, true, Tone::canon_edit, TaskType::canon_edit,
         {"mara", "Key", "Harbour"}},
        {"confirmation without markers", "  OK.  ", history, history, true, Tone::canonical, TaskType::question,
         {"mara", "Key", "Harbour"}},
        {"first message", "yes", {}, {}, false, Tone::conversational, TaskType::question, {"mara"}},
        {"not a whole confirmation", "okay, but shorter", history, stored, false, Tone::conversational,
         TaskType::question, {"mara"}},
        {"follow-up verb", "Now switch the names", history, stored, true, Tone::conversational, TaskType::question,
         {"mara"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        RouterDecision decision;
        // Built anew for each row, because the rules add to it.
        std::vector<std::string> mentions{"mara"};
        apply_turn_rules(decision, entry.message, entry.history, entry.markers, mentions);
        EXPECT_EQ(decision.write_action, entry.write);
        EXPECT_EQ(decision.tone, entry.tone);
        EXPECT_EQ(decision.task_type, entry.task);
        EXPECT_EQ(mentions, entry.mentions);
    }
    // The router stage turns the question off; the follow-up verb turns the write back on.
    RouterDecision decision;
    decision.write_action = true;
    std::string message = "Should I change the ending? What do you think?";
    apply_router_rules(decision, message, {});
    std::vector<std::string> mentions;
    // The stages run in this order on the same decision. Only the write flag comes back; the
    // conversational tone set by the first stage stays.
    apply_turn_rules(decision, message, history, history, mentions);
    EXPECT_TRUE(decision.write_action);
    EXPECT_EQ(decision.tone, Tone::conversational);
}

TEST(IntentRules, RouterContextAndTextFilter) {
    const std::vector<MessageInput> history{{"assistant", "<!--tool_entities:[\"Mara\"]-->\n  Shall I?  "},
                                            {"user", "Earlier"}};
    // Only messages shorter than 80 characters get context. The newest entry is from the user, so
    // the assistant's message before it is used, with its marker removed and its spaces trimmed.
    EXPECT_EQ(router_context_for(std::string(79, 'a'), history), "Shall I?");
    EXPECT_EQ(router_context_for(std::string(80, 'a'), history), std::nullopt);
    EXPECT_EQ(router_context_for("yes", {}), std::nullopt);
    // Once the marker is removed nothing but spaces remains, which counts as no context.
    EXPECT_EQ(router_context_for("yes", {{"assistant", "<!--tool_entities:[]-->  "}}), std::nullopt);
    EXPECT_EQ(router_text_filter("Chapter 3"), (std::vector<std::string>{"chapter", "3"}));
    // The wide space and the letter outside ASCII both act as separators, so "Ü7" yields just "7".
    EXPECT_EQ(router_text_filter("3, 5\u2003Ü7"), (std::vector<std::string>{"3", "5", "7"}));
}

}  // namespace
}  // namespace pagora::chat_turn
