/*
 * Turns the static tool tables into what the model and the chat cards need. A ToolRow becomes a
 * ToolDefinition by joining its description lines and building a JSON schema from its arguments,
 * with object_schema calling back for each property. The public builders differ in which families
 * they take, which flag they test and how they order the result. Name lookup, the write tools and
 * the card listing all walk the same `families` list, so they see the same rows.
 */
#include "tools/tool_definitions.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string_view>

#include "tools/tool_tables.h"

using pagora::providers::ToolDefinition;

namespace pagora::tools {

namespace {

using nlohmann::json;

// Both list types are "array" in JSON Schema; argument_schema adds the "items" that tell them
// apart. The throw is reached only by a value outside the enum.
const char* type_name(ArgumentType type) {
    switch (type) {
        case ArgumentType::string: return "string";
        case ArgumentType::integer: return "integer";
        case ArgumentType::boolean: return "boolean";
        case ArgumentType::string_list:
        case ArgumentType::object_list: return "array";
    }
    throw std::logic_error("unknown argument type");
}

const char* type_name(FieldType type) {
    return type == FieldType::integer ? "integer" : "string";
}

/// An empty JSON array with room for exactly `size` elements.
json text_array(std::size_t size) {
    // The json type has no reserve of its own, so this reaches the vector beneath it.
    json array = json::array();
    array.get_ref<json::array_t&>().reserve(size);
    return array;
}

/// The texts as a JSON array, in their given order.
json text_array(std::initializer_list<std::string_view> texts) {
    json array = text_array(texts.size());
    for (std::string_view text : texts) array.push_back(std::string(text));
    return array;
}

/// "type", "description" and, for a string with allowed values, "enum".
json scalar_schema(const char* type, std::initializer_list<std::string_view> allowed, std::string_view description) {
    json schema = json::object();
    schema["type"] = type;
    // An empty "enum" would permit no value at all, so it is left out when there are no allowed
    // values.
    if (allowed.size() > 0) schema["enum"] = text_array(allowed);
    schema["description"] = std::string(description);
    return schema;
}

/// An object schema: "type", "properties" and "required", the required names in declared order.
template <class Row, class MakeProperty>
json object_schema(std::span<const Row> rows, MakeProperty make_property) {
    // nlohmann::json sorts object keys, so properties come out alphabetically whatever the row
    // order; only "required" keeps the declared order. It is written even when empty: create_scene
    // gets [], create_chapter gets ["title"].
    json properties = json::object();
    std::size_t required_count = 0;
    for (const Row& row : rows) {
        properties[std::string(row.name)] = make_property(row);
        if (row.presence == Presence::required) ++required_count;
    }
    json required = text_array(required_count);
    for (const Row& row : rows) {
        if (row.presence == Presence::required) required.push_back(std::string(row.name));
    }
    json schema = json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    schema["required"] = std::move(required);
    return schema;
}

json field_schema(const FieldRow& row) {
    return scalar_schema(type_name(row.type), row.allowed, row.description);
}

json argument_schema(const ArgumentRow& row) {
    json schema = scalar_schema(type_name(row.type), row.allowed, row.description);
    if (row.type == ArgumentType::string_list) {
        schema["items"] = json{{"type", "string"}};
    } else if (row.type == ArgumentType::object_list) {
        // Nesting stops here: the fields of a listed object go through field_schema, which yields
        // only integers and strings.
        schema["items"] = object_schema(std::span<const FieldRow>(row.fields.begin(), row.fields.size()), field_schema);
    }
    return schema;
}

/// The lines joined by "\n", nothing added at either end.
std::string join_lines(std::initializer_list<std::string_view> lines) {
    // One newline between each pair of lines; the test keeps an empty list from wrapping below
    // zero. Lines of 3 and 4 characters need 1 + 7 = 8.
    std::size_t size = lines.size() > 0 ? lines.size() - 1 : 0;
    for (std::string_view line : lines) size += line.size();
    std::string text;
    text.reserve(size);
    bool first = true;
    for (std::string_view line : lines) {
        if (!first) text += '\n';
        text += line;
        first = false;
    }
    return text;
}

// The vector from all_arguments is a temporary that lasts until the full expression ends;
// object_schema copies what it needs, so the span over it never dangles.
ToolDefinition build_definition(const ToolRow& row) {
    return ToolDefinition{std::string(row.name), join_lines(row.description),
                          object_schema(std::span<const ArgumentRow>(all_arguments(row)), argument_schema)};
}

/// The offered tools of the families, in order, in a list with room for exactly them.
std::vector<ToolDefinition> build_all(std::initializer_list<std::span<const ToolRow>> families) {
    // Counts first so that the reserve fits exactly. This tests `offered`, whereas the write tools
    // go by `offered_at`.
    std::size_t count = 0;
    for (std::span<const ToolRow> rows : families) {
        auto offered = std::count_if(rows.begin(), rows.end(), [](const ToolRow& row) { return row.use.offered; });
        count += static_cast<std::size_t>(offered);
    }
    std::vector<ToolDefinition> tools;
    tools.reserve(count);
    for (std::span<const ToolRow> rows : families) {
        for (const ToolRow& row : rows) {
            if (row.use.offered) tools.push_back(build_definition(row));
        }
    }
    return tools;
}

// Holds functions rather than spans, so each table is built on first call and not during static
// initialisation. A family must be listed here for find_tool_row, the write tools and the card
// listing to see it. If two rows shared a name, the earlier family would win the lookup.
constexpr std::span<const ToolRow> (*families[])() = {
    entity_tool_rows,    read_tool_rows,      character_tool_rows, location_item_tool_rows, patch_tool_rows,
    relationship_tool_rows, timeline_tool_rows, structure_tool_rows,   scene_tool_rows,
    world_tool_rows,     memory_tool_rows,    prose_tool_rows,         outline_tool_rows,
};

}  // namespace

std::vector<ToolDefinition> build_read_tool_definitions() {
    return build_all({entity_tool_rows(), read_tool_rows()});
}

// Gathers rows from all listed families, since the position in the offer comes from `offered_at`
// and not from the table. Zero or less keeps a row out.
std::vector<ToolDefinition> build_write_tool_definitions() {
    std::vector<const ToolRow*> offered;
    for (auto family : families) {
        for (const ToolRow& row : family()) {
            if (row.use.offered_at > 0) offered.push_back(&row);
        }
    }
    // std::sort is not stable, so rows sharing an `offered_at` would come out in no set order;
    // give each its own number.
    std::sort(offered.begin(), offered.end(),
              [](const ToolRow* a, const ToolRow* b) { return a->use.offered_at < b->use.offered_at; });
    std::vector<ToolDefinition> tools;
    tools.reserve(offered.size());
    for (const ToolRow* row : offered) tools.push_back(build_definition(*row));
    return tools;
}

// The row's own arguments come first, then those from record_arguments when that function is set.
// This order carries over to the schema's "required" list.
std::vector<ArgumentRow> all_arguments(const ToolRow& row) {
    std::vector<ArgumentRow> arguments(row.arguments);
    if (row.record_arguments) {
        std::span<const ArgumentRow> more = row.record_arguments();
        arguments.insert(arguments.end(), more.begin(), more.end());
    }
    return arguments;
}

// Compares exactly, case included, and gives null for an unknown name, which callers must test.
// The pointer stays good because it leads into a table's own storage, not a copy.
const ToolRow* find_tool_row(std::string_view name) {
    for (auto family : families) {
        for (const ToolRow& row : family()) {
            if (row.name == name) return &row;
        }
    }
    return nullptr;
}

namespace {

// A kind without a case of its own is reported as "write", so a new kind that should read
// differently needs a case here.
const char* kind_text(ToolKind kind) {
    switch (kind) {
        case ToolKind::read: return "read";
        case ToolKind::prose: return "prose";
        default: return "write";
    }
}

const char* place_text(CardPlace place) {
    switch (place) {
        case CardPlace::opens_group: return "opens_group";
        case CardPlace::joins_group: return "joins_group";
        case CardPlace::adds_scene: return "adds_scene";
        default: return "single";
    }
}

}  // namespace

// Writes one JSON object per tool and line, each line ended by a newline. Sorting by name keeps
// the text unchanged when rows or families are merely moved around.
std::string describe_tool_cards() {
    std::vector<const ToolRow*> rows;
    for (auto family : families) {
        for (const ToolRow& row : family()) rows.push_back(&row);
    }
    std::sort(rows.begin(), rows.end(), [](const ToolRow* a, const ToolRow* b) { return a->name < b->name; });
    std::string lines;
    for (const ToolRow* row : rows) {
        json order = json::array();
        json labels = json::object();
        auto shown = [&](const CardField& field) {
            // The key joins the order even without a label; only a non-empty label is recorded.
            order.push_back(field.key);
            if (!field.label.empty()) labels[std::string(field.key)] = field.label;
        };
        for (const CardField& field : row->use.card) shown(field);
        if (row->record_card) {
            for (const CardField& field : row->record_card()) shown(field);
        }
        // Runs last, so an entry here replaces a label set by a card field with the same key. It
        // can also label a key that is not in the order.
        for (const CardField& field : row->use.labels) labels[std::string(field.key)] = field.label;
        json line = {{"name", row->name},
                     {"title", row->use.title.empty() ? row->name : row->use.title},
                     {"kind", kind_text(row->use.kind)},
                     {"place", place_text(row->use.place)},
                     {"order", std::move(order)},
                     {"labels", std::move(labels)}};
        lines += line.dump();
        lines += '\n';
    }
    return lines;
}

std::vector<ToolDefinition> build_prose_tool_definitions() {
    return build_all({prose_tool_rows()});
}

std::vector<ToolDefinition> build_outline_tool_definition() {
    return build_all({outline_tool_rows()});
}

std::string serialise_tool_definition(const ToolDefinition& tool) {
    // Joined by hand to keep name, description, parameters in that order; a json object would sort
    // description first. Each dump still does the quoting and escaping.
    return R"({"name":)" + json(tool.name).dump() + R"(,"description":)" + json(tool.description).dump() +
           R"(,"parameters":)" + tool.parameters.dump() + "}";
}

}  // namespace pagora::tools
