/// The rules every tool's argument schema follows, as checks over its JSON.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pagora::tools::testing {

/// The declared argument (or element field) names of a tool, from its table row.
struct Declared {
    std::vector<std::string> arguments;
    std::map<std::string, std::vector<std::string>> fields;  ///< by list-of-objects argument
};

Declared declared_names(const std::string& tool);

std::set<std::string> keys_of(const nlohmann::json& object);

/// Every value under `value` is a string, an array or an object.
void expect_no_scalars_but_strings(const nlohmann::json& value, const std::string& where);

/// "required" names declared properties, each once, in declared order; nothing is missing around it.
void expect_object_schema(const nlohmann::json& schema, const std::vector<std::string>& declared,
                          bool allow_empty_required, const std::string& where);

/// "type" and "description" always; "enum" only on strings; "items" exactly on arrays.
void expect_property_schema(const nlohmann::json& schema, const std::set<std::string>& types, const std::string& where);

}  // namespace pagora::tools::testing
