/*
 * Carries the router's classification between its forms: the tool schema the model is offered, the
 * model's answer, the RouterDecision struct and the JSON written out. The schema leads to two
 * readers: parse_router_tool_call takes structured arguments, and parse_router_text_fallback takes
 * a plain-text answer. Both start from a default RouterDecision and overwrite only what they can
 * read, so an unusable field costs that field alone. They share the parse_* helpers, which map
 * loose spellings to enum values, while the *_text functions give the one spelling used in output.
 * No state is kept between calls.
 */
#include "chat_turn/router_decision.h"

using pagora::providers::JsonValue;
using pagora::providers::ToolDefinition;

namespace pagora::chat_turn {

// The hyphen in "cross-link" and the underscore in "canon_edit" match the schema's enum list, and
// parse_task_type reads each of these texts back to the same value. A new TaskType needs an entry
// here, in the schema and in the parser; missing from the parser, it would be read as question.
std::string_view task_type_text(TaskType type) {
    switch (type) {
    case TaskType::summary: return "summary";
    case TaskType::expansion: return "expansion";
    case TaskType::critique: return "critique";
    case TaskType::brainstorm: return "brainstorm";
    case TaskType::cross_link: return "cross-link";
    case TaskType::rewrite: return "rewrite";
    case TaskType::canon_edit: return "canon_edit";
    case TaskType::question: return "question";
    }
    // Reached only for a value outside the enumerators; it gives the text of the struct's default.
    // The same holds at the end of tone_text.
    return "question";
}

std::string_view tone_text(Tone tone) {
    switch (tone) {
    case Tone::analytical: return "analytical";
    case Tone::conversational: return "conversational";
    case Tone::canonical: return "canonical";
    case Tone::canon_edit: return "canon_edit";
    }
    return "conversational";
}

std::string_view retrieval_mode_text(RetrievalMode mode) {
    return mode == RetrievalMode::chapter ? "chapter" : "semantic";
}

nlohmann::json serialize_router_decision(const RouterDecision& decision) {
    // Created as an array so that a decision without references gives [] and not null.
    nlohmann::json refs = nlohmann::json::array();
    for (const StructuralRef& ref : decision.structural_refs) {
        refs.push_back({{"level", ref.level}, {"identifier", ref.identifier}});
    }
    // A missing title is written as null, while a title that is present but empty is written as
    // "".
    return {
        {"task_type", task_type_text(decision.task_type)},
        {"chapters", decision.chapters},
        {"tone", tone_text(decision.tone)},
        {"retrieval_mode", retrieval_mode_text(decision.retrieval_mode)},
        {"search_queries", decision.search_queries},
        {"structural_refs", std::move(refs)},
        {"write_action", decision.write_action},
        {"title", decision.title ? nlohmann::json(*decision.title) : nlohmann::json(nullptr)},
    };
}

}  // namespace pagora::chat_turn

#include "chat_turn/intent_rules.h"
#include "text/utf8_text.h"

using pagora::text::to_lower_unicode;
using pagora::text::trim_unicode_white_space;

namespace pagora::chat_turn {

namespace {

// Without values the property carries no "enum" member and so accepts free text, as "chapter" and
// "title" do.
JsonValue string_property(const char* description, std::vector<std::string> values = {}) {
    JsonValue property = {{"type", "string"}, {"description", description}};
    if (!values.empty()) property["enum"] = values;
    return property;
}

std::string normalised(std::string_view text) { return to_lower_unicode(trim_unicode_white_space(text)); }

// The pointer refers into the object, so it holds only while that object lives unchanged. A
// missing key and a value of another type, JSON null included, both give nullptr, which lets
// callers treat them alike.
const std::string* string_member(const JsonValue& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

// Strips every leading and trailing copy of the character, paired or not: with a double quote,
// ""Lumen" becomes Lumen. Text made only of quotes becomes empty. The result is a view into the
// caller's text.
std::string_view trim_char(std::string_view text, char quote) {
    while (!text.empty() && text.front() == quote) text.remove_prefix(1);
    while (!text.empty() && text.back() == quote) text.remove_suffix(1);
    return text;
}

}  // namespace

// The schema guides the model but the readers do not rely on it: they check types again and
// tolerate absent members, even those listed as required.
std::vector<ToolDefinition> build_router_tool_schema() {
    JsonValue level = {{"type", "string"}, {"description", "The structural level: book, chapter, or scene"}};
    JsonValue identifier = {{"type", "string"}, {"description", "The name or number identifying this structural element"}};
    JsonValue ref_schema = {{"type", "object"},
                            {"properties", {{"level", level}, {"identifier", identifier}}},
                            {"required", JsonValue::array({"level", "identifier"})}};
    JsonValue properties = JsonValue::object();
    // These are the eight spellings task_type_text produces; the two lists have to stay in step.
    properties["task_type"] = string_property(
        "The type of task the user is requesting.",
        {"brainstorm", "canon_edit", "critique", "cross-link", "expansion", "question", "rewrite", "summary"});
    properties["chapter"] = string_property("Chapter number(s) comma-separated, or 'none' if no specific chapter.");
    properties["tone"] =
        string_property("The appropriate response tone.", {"analytical", "canon_edit", "canonical", "conversational"});
    properties["retrieval_mode"] = string_property("How to retrieve context for this request.", {"chapter", "semantic"});
    // The limit of three phrases stands only in the description; parse_router_tool_call keeps
    // however many non-empty strings arrive.
    properties["search_queries"] = {
        {"type", "array"},
        {"items", JsonValue{{"type", "string"}}},
        {"description",
         "1-3 focused search phrases for vector retrieval against the manuscript. Empty array if no retrieval needed."}};
    properties["structural_refs"] = {
        {"type", "array"},
        {"items", ref_schema},
        {"description",
         "References to specific project structure (books, chapters, scenes) mentioned by the user. Empty array if "
         "none."}};
    properties["write_action"] = {
        {"type", "boolean"},
        {"description",
         "True if the user wants to create, update, or delete project entities or insert text into the manuscript."}};
    properties["title"] = string_property("A short 3-6 word title for this conversation topic.");
    // "chapter" and "structural_refs" are left out of the required list, so the model may omit
    // them; the decision then has no chapters or no references.
    JsonValue parameters = {
        {"type", "object"},
        {"properties", properties},
        {"required", JsonValue::array({"task_type", "tone", "retrieval_mode", "search_queries", "write_action", "title"})}};
    // route_message looks for a call with exactly this name; if the two differ, each answer would
    // be read as plain text.
    return {ToolDefinition{"classify_intent",
                           "Classify the user's message intent and plan retrieval for the book-writing assistant.",
                           std::move(parameters)}};
}

// " Cross_Link " normalises to "cross_link" and gives cross_link; an unknown word such as "edit"
// gives question.
TaskType parse_task_type(std::string_view text) {
    std::string value = normalised(text);
    if (value == "summary") return TaskType::summary;
    if (value == "expansion") return TaskType::expansion;
    if (value == "critique") return TaskType::critique;
    if (value == "brainstorm") return TaskType::brainstorm;
    if (value == "cross-link" || value == "cross_link" || value == "crosslink") return TaskType::cross_link;
    if (value == "rewrite") return TaskType::rewrite;
    if (value == "canon_edit" || value == "canon-edit") return TaskType::canon_edit;
    return TaskType::question;
}

Tone parse_tone(std::string_view text) {
    std::string value = normalised(text);
    if (value == "analytical") return Tone::analytical;
    if (value == "canonical") return Tone::canonical;
    if (value == "canon_edit" || value == "canon-edit") return Tone::canon_edit;
    return Tone::conversational;
}

RetrievalMode parse_retrieval_mode(std::string_view text) {
    return normalised(text) == "chapter" ? RetrievalMode::chapter : RetrievalMode::semantic;
}

std::vector<std::string> parse_chapter_hint(std::string_view text) {
    if (text.empty() || text == "none" || text == "null") return {};
    return router_text_filter(text);
}

// An identifier sent as the number 3 instead of "3" rejects the reference. The level is kept as
// written and not checked against book, chapter or scene, because the prompt allows renamed
// levels.
std::optional<StructuralRef> parse_structural_ref(const JsonValue& value) {
    if (!value.is_object()) return std::nullopt;
    const std::string* level = string_member(value, "level");
    const std::string* identifier = string_member(value, "identifier");
    if (!level || !identifier) return std::nullopt;
    return StructuralRef{*level, *identifier};
}

// Members are read independently. For {"tone": "canonical", "write_action": "true"} the tone
// becomes canonical, while write_action stays false because a string is not a boolean.
// from_tool_call is left for the caller to set.
RouterDecision parse_router_tool_call(const JsonValue& arguments) {
    RouterDecision decision;
    if (!arguments.is_object()) return decision;
    if (const std::string* text = string_member(arguments, "task_type")) decision.task_type = parse_task_type(*text);
    if (const std::string* text = string_member(arguments, "tone")) decision.tone = parse_tone(*text);
    if (const std::string* text = string_member(arguments, "retrieval_mode")) {
        decision.retrieval_mode = parse_retrieval_mode(*text);
    }
    if (const std::string* text = string_member(arguments, "title")) decision.title = *text;
    if (const std::string* text = string_member(arguments, "chapter")) decision.chapters = parse_chapter_hint(*text);
    // Empty and non-string entries are skipped one by one; the rest keep their order, duplicates
    // included.
    if (auto queries = arguments.find("search_queries"); queries != arguments.end() && queries->is_array()) {
        for (const JsonValue& query : *queries) {
            if (query.is_string() && !query.get_ref<const std::string&>().empty()) {
                decision.search_queries.push_back(query.get<std::string>());
            }
        }
    }
    // A malformed element is dropped without losing its neighbours.
    if (auto refs = arguments.find("structural_refs"); refs != arguments.end() && refs->is_array()) {
        for (const JsonValue& element : *refs) {
            if (auto ref = parse_structural_ref(element)) decision.structural_refs.push_back(std::move(*ref));
        }
    }
    if (auto write = arguments.find("write_action"); write != arguments.end() && write->is_boolean()) {
        decision.write_action = write->get<bool>();
    }
    return decision;
}

// Fills only tone, task type, retrieval mode, title and chapters; queries, references and
// write_action keep their defaults. When a key occurs twice, the later line wins.
RouterDecision parse_router_text_fallback(std::string_view text) {
    RouterDecision decision;
    std::string chapter;
    std::size_t start = 0;
    // The bound includes text.size(), so empty text, or text ending in a line feed, gives one last
    // empty line, which is skipped for lack of a colon. Setting start to size + 1 is what ends the
    // loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Moved on before the colon check, since the continue there would otherwise repeat the
        // same line forever.
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_unicode_white_space(line);
        // Only the first colon splits, so "Title: Kael: the fall" keeps "Kael: the fall" as its
        // value.
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string key = normalised(line.substr(0, colon));
        // Lets "Task Type" match "task_type".
        for (char& byte : key) {
            if (byte == ' ') byte = '_';
        }
        std::string_view value = trim_unicode_white_space(line.substr(colon + 1));
        if (key == "tone") {
            decision.tone = parse_tone(value);
        } else if (key == "task_type") {
            decision.task_type = parse_task_type(value);
        } else if (key == "retrieval_mode") {
            decision.retrieval_mode = parse_retrieval_mode(value);
        } else if (key == "title") {
            // Double quotes come off first, then single ones, so "'Lumen'" loses both layers.
            decision.title = std::string(trim_char(trim_char(value, '"'), '\''));
        } else if (key == "chapter") {
            // Lower-cased so that "None" matches the "none" that parse_chapter_hint compares
            // exactly. It is kept until the loop ends, so only the last chapter line is parsed.
            chapter = to_lower_unicode(value);
        }
    }
    decision.chapters = parse_chapter_hint(chapter);
    return decision;
}

}  // namespace pagora::chat_turn
