/*
 * Builds the payloads of the larger chat events and puts events on the turn's channel. The
 * factories add members one by one to an ordered object, so the order of the assignments is the
 * order the page receives. Payloads that arrive as generic JSON go through sorted instead, which
 * rebuilds them with ascending keys. send_chat_event wraps either sort in the same two-member
 * envelope and turns a failure into a false result.
 */
#include "chat_turn/chat_events.h"
#include "json/record_fwd.h"

#include "tools/tool_tables.h"

namespace pagora::chat_turn {

namespace {

/// "read", "write" or "prose", from the tool's row; a name without a row is put to the author as a write.
const char* kind_of(const std::string& tool_name) {
    const tools::ToolRow* tool = tools::find_tool_row(tool_name);
    // There is no default label, so a compiler can warn when a new kind is added without a case.
    // The write case breaks out to the return below, which also ends the function for any other
    // value.
    switch (tool ? tool->use.kind : tools::ToolKind::write) {
        case tools::ToolKind::read: return "read";
        case tools::ToolKind::prose: return "prose";
        case tools::ToolKind::write: break;
    }
    return "write";
}

}  // namespace

ChatStreamEvent ChatStreamEvent::tool_activity(std::string tool_name, std::string label, std::string status) {
    json::Json data = json::Json::object();
    data["tool_name"] = std::move(tool_name);
    data["label"] = std::move(label);
    data["status"] = std::move(status);
    // The name has been moved into data by now, so it is read back from there; the parameter no
    // longer holds it. The assignment comes last to keep kind as the last member.
    data["kind"] = kind_of(data["tool_name"].get_ref<const std::string&>());
    return {"tool_activity", std::move(data)};
}

ChatStreamEvent ChatStreamEvent::memory_saved(std::string content, std::string category) {
    json::Json data = json::Json::object();
    data["content"] = std::move(content);
    data["category"] = std::move(category);
    return {"memory_saved", std::move(data)};
}

ChatStreamEvent ChatStreamEvent::context_usage(std::uint64_t used_chars, std::uint64_t budget_chars,
                                               std::uint64_t message_count) {
    json::Json data = json::Json::object();
    data["used_chars"] = used_chars;
    data["budget_chars"] = budget_chars;
    data["message_count"] = message_count;
    return {"context_usage", std::move(data)};
}

ChatStreamEvent ChatStreamEvent::done(std::string content, std::optional<std::string> message_id) {
    json::Json data = json::Json::object();
    data["content"] = std::move(content);
    // Without an id the member is written as null rather than left out, so the key is present in
    // both cases.
    data["message_id"] = message_id ? json::Json(*message_id) : json::Json(nullptr);
    return {"done", std::move(data)};
}

json::Json ChatStreamEvent::sorted(const nlohmann::json& value) {
    // nlohmann::json keeps objects in a std::map, so walking it gives ascending key order.
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        json::Json out = json::Json::object();
        // Members are inserted in the order they are walked, and the ordered target keeps it. The
        // recursion does the same for objects nested at any depth, including those inside arrays.
        for (const auto& [key, member] : value.items()) out[key] = sorted(member);
        return out;
    }
    case nlohmann::json::value_t::array: {
        json::Json out = json::Json::array();
        for (const auto& element : value) out.push_back(sorted(element));
        return out;
    }
    case nlohmann::json::value_t::string: return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean: return value.get<bool>();
    case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>();
    // Unsigned numbers have their own case because values above the signed 64-bit maximum would
    // not survive a conversion to int64_t.
    case nlohmann::json::value_t::number_unsigned: return value.get<std::uint64_t>();
    case nlohmann::json::value_t::number_float: return value.get<double>();
    // Null ends here, and so do binary and discarded values, which become null.
    default: return nullptr;
    }
}

bool send_chat_event(const ipc::Channel& channel, const ChatStreamEvent& event) {
    // Building the message is inside the try as well, so no exception from either step reaches the
    // turn. Callers are free to ignore the answer, as the status events do.
    try {
        json::Json message = json::Json::object();
        message["type"] = event.type;
        message["data"] = event.data;
        channel.send(message);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace pagora::chat_turn
