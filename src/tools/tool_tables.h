/// The tools as data: one table per family, a row per tool with its schema (description lines and
/// argument rows, from which the builders make what the model is offered) and everything else known of
/// it: its kind, how a chat turn runs it, its required arguments, its body and its labels.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "providers/provider_types.h"
#include "tools/project_changes.h"
#include "tools/write_tool_executor.h"

namespace pagora::tools {

/// The type of a property of an element object (an item of a list of objects).
enum class FieldType { string, integer };

/// The type of a tool argument.
enum class ArgumentType { string, integer, boolean, string_list, object_list };

/// Whether a call must give the argument.
enum class Presence { required, optional };

/// A property of the element object of an `object_list` argument.
struct FieldRow {
    std::string_view name;
    FieldType type;
    Presence presence;
    std::initializer_list<std::string_view> allowed;  ///< the "enum" of a string, in its order; empty for none
    std::string_view description;
};

/// One argument, in declared order; the "required" list follows that order.
struct ArgumentRow {
    std::string_view name;
    ArgumentType type;
    Presence presence;
    std::initializer_list<std::string_view> allowed;  ///< the "enum" of a string, in its order; empty for none
    std::string_view description;
    std::initializer_list<FieldRow> fields = {};      ///< the element object of an `object_list`
};

/// What a tool does to the project: reads it, writes the story bible or structure, or writes prose.
enum class ToolKind { read, write, prose };

/// How a chat turn runs a call: answered from the database, answered from the vector index, applied at
/// once, or queued for the author's review.
enum class ChatStep { read, search, apply, propose };

/// Arguments checked before the body runs, and the one message when any is missing: texts that must
/// be non-empty, integers that must be at least 1, members that must be lists.
struct RequiredArguments {
    std::initializer_list<std::string_view> texts = {};
    std::initializer_list<std::string_view> integers = {};
    std::initializer_list<std::string_view> lists = {};
    std::string_view message = {};
};

/// A text made from a call's arguments: the label of a running call, a proposal's sentence.
using ArgumentText = std::string (*)(const providers::JsonValue& arguments);
/// A key made from a call's arguments, or nothing when the call has none.
using ArgumentKey = std::optional<std::string> (*)(const providers::JsonValue& arguments);

/// The books whose chapters or scenes a call would change, found as the tool's body finds them; a book
/// the body will not find is left to the body's own failure.
using ChangedBooks = std::vector<std::string> (*)(SQLite::Database& connection, const providers::JsonValue& arguments,
                                                  const ToolContext& context);

/// An argument as the chat panel's cards label it.
struct CardField {
    std::string_view key;
    std::string_view label;
};

/// How the chat panel lays out a tool's proposal: on its own, heading a group with the relationships
/// that name it, in the group of the record a relationship names, or as prose that adds a scene.
enum class CardPlace { single, opens_group, joins_group, adds_scene };

/// Everything about a tool besides its schema.
struct ToolUse {
    ToolKind kind = ToolKind::write;
    ChatStep step = ChatStep::propose;
    RequiredArguments required = {};
    ToolBody body = nullptr;                 ///< none for a tool the chat turn answers itself
    ArgumentText activity = nullptr;         ///< the chat panel's label while the call runs
    ArgumentText proposal = nullptr;         ///< the sentence that puts the call to the author
    ArgumentKey read_key = nullptr;          ///< an earlier answer with the same key answers a read again
    ArgumentKey review_key = nullptr;        ///< of two queued calls with one key only the later stays
    bool notes_entity = false;               ///< a successful call adds its "name" to the turn's entities
    bool needs_outline = false;              ///< offered only when the project has a structure to read
    int apply_rank = 10;                     ///< accepted proposals run in ascending rank
    int offered_at = 0;                      ///< place among the write tools offered to the model, from 1
    bool offered = true;                     ///< false for a tool that runs when called but is not offered
    ChangedBooks changes = nullptr;          ///< for a tool that changes chapters or scenes: a locked book refuses it
    ProjectParts touches = 0;                ///< the parts of the project the page lists that a successful call changes
    std::string_view title = {};             ///< the chat panel's title of its cards; none: the tool's name
    std::initializer_list<CardField> card = {};  ///< arguments a card shows first, in this order
    std::initializer_list<CardField> labels = {};  ///< other arguments' labels, and a record field's own on cards
    CardPlace place = CardPlace::single;
};

/// Arguments made from a record's field table.
using RecordArguments = std::span<const ArgumentRow> (*)();
/// The record fields a tool's card shows after its own, in the page's order and with the page's labels.
using RecordCard = std::span<const CardField> (*)();

/// One tool. Its description is its lines joined by "\n"; an empty line stands between paragraphs.
struct ToolRow {
    std::string_view name;
    std::initializer_list<std::string_view> description;
    std::initializer_list<ArgumentRow> arguments;
    ToolUse use;
    RecordArguments record_arguments = nullptr;  ///< offered after `arguments`, in the record's order
    RecordCard record_card = nullptr;            ///< shown after `use.card`
};

/// Every argument of the tool: its own, then those of its record's fields.
std::vector<ArgumentRow> all_arguments(const ToolRow& row);

// The families, each in the file of their bodies and in its own order.
std::span<const ToolRow> entity_tool_rows();
std::span<const ToolRow> read_tool_rows();
std::span<const ToolRow> character_tool_rows();
std::span<const ToolRow> location_item_tool_rows();
std::span<const ToolRow> patch_tool_rows();
std::span<const ToolRow> relationship_tool_rows();
std::span<const ToolRow> timeline_tool_rows();
std::span<const ToolRow> structure_tool_rows();
std::span<const ToolRow> scene_tool_rows();
std::span<const ToolRow> world_tool_rows();
std::span<const ToolRow> memory_tool_rows();
std::span<const ToolRow> prose_tool_rows();
std::span<const ToolRow> outline_tool_rows();

/// One JSON line per tool, in name order, with what the chat panel's cards show of it: its title, its
/// kind, how its proposal is laid out, the arguments shown first and the labels of its arguments.
std::string describe_tool_cards();

/// The row of the tool named `name` (exact, case-sensitive), or null.
const ToolRow* find_tool_row(std::string_view name);

}  // namespace pagora::tools
