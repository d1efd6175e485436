/*
 * Turns a list of ids into JSON text through nlohmann::json.
 */
#include "importer/json_id_list.h"

#include <nlohmann/json.hpp>

namespace pagora::importer {

std::optional<std::string> to_json_id_list(const std::vector<std::string>& ids) {
    try {
        // By default dump throws on invalid UTF-8. An empty list gives "[]".
        return nlohmann::json(ids).dump();
    } catch (const nlohmann::json::exception&) {  // invalid UTF-8
        return std::nullopt;
    }
}

std::string json_or_empty_array(const std::optional<std::string>& list) { return list.value_or("[]"); }

}  // namespace pagora::importer
