/*
 * Points the settings at the scripted model server, runs the extraction and turns the events it
 * sends into short lines that tests can compare. Settings are saved to disk and not handed to the
 * run, so use_provider has to come before run. The channel appends to the event list and the
 * readers copy from it, all under one mutex.
 */
#include "importer/extraction_run_fixture.h"

#include <cstdlib>

#include "json/record.h"
#include "settings/service_addresses.h"
#include "settings/settings_file.h"

namespace pagora::testing {

void ExtractionRunTest::SetUp() { use_provider(settings::ProviderType::ollama); }

void ExtractionRunTest::TearDown() { unsetenv(settings::test_service_url_variable); }

void ExtractionRunTest::use_provider(settings::ProviderType type, const std::string& key) {
    settings::Settings settings = settings::settings_default();
    // Starting from the defaults means that nothing chosen by an earlier call in the same test,
    // such as a key, carries over.
    settings.provider_type = type;
    settings.ollama_base_url = model.server.base_url();
    settings.summarise_model = "extractor";
    settings.openai_api_key = key;
    settings::save_settings(settings);
    // The variable belongs to the whole process, so TearDown has to remove it; the final 1 lets a
    // second call overwrite the first.
    setenv(settings::test_service_url_variable, model.server.base_url().c_str(), 1);
}

ipc::Channel ExtractionRunTest::channel() {
    return ipc::Channel([this](const json::Json& event) {
        std::lock_guard lock(events_mutex);
        events.push_back(event);
    });
}

std::vector<std::string> ExtractionRunTest::event_lines() {
    std::lock_guard lock(events_mutex);
    std::vector<std::string> out;
    for (const auto& event : events) {
        std::string type = event["type"];
        if (type == "progress") {
            out.push_back(type + " " + event["data"]["chunk"].dump() + "/" + event["data"]["total_chunks"].dump());
        } else if (type == "rate_limited") {
            out.push_back(type + " " + event["data"]["retry_after_secs"].dump());
        } else if (type == "error") {
            // An error's data is the message itself, a plain string, where progress and
            // rate_limited carry an object.
            out.push_back("error " + event["data"].get<std::string>());
        } else {
            out.push_back(type);
        }
    }
    return out;
}

json::Json ExtractionRunTest::last_event() {
    std::lock_guard lock(events_mutex);
    return events.empty() ? json::Json() : events.back();
}

void ExtractionRunTest::run(const std::vector<importer::ChapterText>& chapters) { run(chapters, {[] {}}); }

void ExtractionRunTest::run(const std::vector<importer::ChapterText>& chapters, importer::ExtractionClock clock) {
    importer::run_entity_extraction(chapters, channel(), state, clock);
}

}  // namespace pagora::testing
