/*
 * Runs brainstorm commands against a loopback model server whose answers a test scripts. Server
 * threads record each body under a mutex, then ask the script for the reply, while the test thread
 * waits on the same condition variable for arrivals. Commands read the saved settings file, and
 * their events gather under a second mutex, since a turn and its cancel may run on different
 * threads.
 */
#include "brainstorm/brainstorm_fixture.h"

namespace pagora::testing {

BrainstormModelServer::BrainstormModelServer()
    : script([](int) { return Reply{500, "{\"error\":\"no script\"}"}; }) {
    for (const char* path : {"/api/chat", "/v1/chat/completions"}) {
        server.post(path, [this](const httplib::Request& request, httplib::Response& response) {
            int number = 0;
            Script current;
            {
                std::lock_guard lock(mutex);
                bodies.push_back(request.body);
                // Counted after the push, so the first request is number 1.
                number = static_cast<int>(bodies.size());
                current = script;
            }
            changed.notify_all();
            // The script runs outside the lock, so other requests and the test's own reads go on
            // meanwhile.
            Reply reply = current(number);
            if (reply.status == 0) {
                std::unique_lock lock(mutex);
                // Once released, the flag stays set, so a later status 0 reply gets the "held" 500
                // at once.
                changed.wait(lock, [this] { return released; });
                reply = {500, "{\"error\":\"held\"}"};
            }
            response.status = reply.status;
            response.set_content(reply.body, "application/json");
        });
    }
    base = server.start();
}

// Wakes held handlers, which would otherwise wait on.
BrainstormModelServer::~BrainstormModelServer() { release(); }

void BrainstormModelServer::release() {
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
}

bool BrainstormModelServer::wait_for_requests(std::size_t count) {
    std::unique_lock lock(mutex);
    // The predicate is checked before sleeping, so requests that came earlier count too.
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return bodies.size() >= count; });
}

std::vector<std::string> BrainstormModelServer::seen_bodies() {
    std::lock_guard lock(mutex);
    return bodies;
}

// The index starts at 0, so body(0) is the script's request 1; an index past the end throws.
nlohmann::json BrainstormModelServer::body(std::size_t index) { return nlohmann::json::parse(seen_bodies().at(index)); }

std::string ollama_reply(const std::string& content, nlohmann::json calls) {
    nlohmann::json message = {{"role", "assistant"}, {"content", content}};
    // A plain text answer has no tool_calls member at all.
    if (!calls.empty()) message["tool_calls"] = std::move(calls);
    return nlohmann::json{{"model", "m"}, {"message", std::move(message)}, {"done", true}}.dump();
}

nlohmann::json ollama_call(const std::string& name, nlohmann::json arguments) {
    return {{"function", {{"name", name}, {"arguments", std::move(arguments)}}}};
}

void BrainstormTest::SetUp() {
    brainstorm::register_brainstorm_commands(registry);
    app::register_managed_states(states);
    settings = settings::settings_default();
    settings.provider_type = settings::ProviderType::ollama;
    settings.generation_model = "gen";
    settings.summarise_model = "sum";
    settings.ollama_base_url = model.base;
    settings.ollama_keep_alive = "17m";
    setenv(settings::test_service_url_variable, model.base.c_str(), 1);
    // Later changes to the settings member reach a command only after another write_settings().
    write_settings();
}

void BrainstormTest::TearDown() { unsetenv(settings::test_service_url_variable); }

void BrainstormTest::write_settings() { settings::save_settings(settings); }

BrainstormTest::Outcome BrainstormTest::call(const std::string& name, const json::Json& args) {
    testing::Answer answer = testing::run_command(registry, states, name, args, [this](const json::Json& event) {
        {
            std::lock_guard lock(events_mutex);
            // Events add up over all calls of a test; nothing clears them between turns.
            events.push_back(nlohmann::json::parse(json::dump(event)));
        }
        events_changed.notify_all();
    });
    return {answer.ok, answer.value};
}

BrainstormTest::Outcome BrainstormTest::send(const nlohmann::json& messages, const nlohmann::json& extracted_data) {
    json::Json args = json::Json::parse(nlohmann::json{{"messages", messages}, {"extractedData", extracted_data},
                                                       {"onEvent", 1}}.dump());
    return call("brainstorm_send_message", args);
}

std::vector<nlohmann::json> BrainstormTest::seen_events() {
    std::lock_guard lock(events_mutex);
    return events;
}

std::vector<std::string> BrainstormTest::event_types() {
    std::vector<std::string> types;
    for (const nlohmann::json& event : seen_events()) types.push_back(event["type"]);
    return types;
}

}  // namespace pagora::testing
