#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "app/application.h"
#include "base/app_error.h"
#include "files/app_paths.h"
#include "ipc/dispatcher.h"
#include "json/record.h"
#include "settings/credential_seal.h"
#include "settings/settings_file.h"
#include "settings/settings_table.h"
#include "support/scratch_data_dir.h"

using pagora::app::build_application;
using pagora::files::credential_key_path;
using pagora::settings::ProviderType;
using pagora::settings::Settings;
using pagora::settings::load_ai_settings;
using pagora::settings::open_sealed_value;
using pagora::settings::read_settings_json;
using pagora::settings::save_settings;
using pagora::settings::seal_value;
using pagora::settings::sealed_value_prefix;
using pagora::settings::settings_default;
using pagora::settings::settings_file_text;

namespace pagora {
namespace {

using testing::read_file;
using testing::ScratchDataDir;
using testing::write_file;

/// The defaults as a JSON object, for tests that change a key or two.
json::Json default_object() { return json::to_json(settings_default()); }

std::string reader_fault(const std::string& text) {
    try {
        read_settings_json(text);
    } catch (const json::Error& error) {
        return error.message();
    }
    return "no fault";
}

TEST(SettingsFile, DefaultsAreWrittenInTheFixedFormatAndRoundTrip) {
    ScratchDataDir data;
    // A new setting changes the fresh file: PAGORA_WRITE_FIXTURES=1 rewrites it from the rows.
    std::string path = std::string(PAGORA_TEST_FIXTURES) + "/settings/default_settings.json";
    if (std::getenv("PAGORA_WRITE_FIXTURES")) write_file(path, settings_file_text(settings_default()));
    std::string golden = read_file(path);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(settings_file_text(settings_default()), golden);

    EXPECT_EQ(load_ai_settings(), settings_default());
    EXPECT_EQ(read_file(data.settings_file()), golden);
    EXPECT_EQ(read_settings_json(golden), settings_default());
    save_settings(read_settings_json(golden));
    EXPECT_EQ(read_file(data.settings_file()), golden);
}

TEST(SettingsFile, ReaderFillsAbsentKeysFromTheirColumn) {
    json::Json object = default_object();
    for (const char* key : {"principles_k", "ollama_read_tools", "openai_write_tools", "ollama_inject_story_bible",
                            "setup_completed", "openai_inject_story_bible", "show_trace", "ollama_keep_alive",
                            "provider_type", "embedding_provider", "openai_api_key"}) {
        object.erase(key);
    }
    object["provider_type_extra"] = 1;
    object["theme"] = "dark";
    object["generation_temperature"] = 1;
    object["ollama_base_url"] = "";
    Settings read = read_settings_json(json::dump(object));
    Settings expected = settings_default();
    expected.principles_k = 0;
    expected.generation_temperature = 1.0;
    expected.ollama_base_url = "";
    EXPECT_EQ(read, expected);
    EXPECT_EQ(json::dump(json::to_json(read)).find("theme"), std::string::npos);
}

TEST(SettingsFile, ReaderRefusesWhatTheRecordDoesNotAllow) {
    auto with = [](const char* key, json::Json value) {
        json::Json object = default_object();
        object[key] = std::move(value);
        return json::dump(object);
    };
    auto without = [](std::initializer_list<const char*> keys) {
        json::Json object = default_object();
        for (const char* key : keys) object.erase(key);
        return json::dump(object);
    };
    std::string duplicated = json::dump(default_object());
    duplicated.insert(1, "\"retrieval_k\":4,");
    const std::pair<std::string, std::string> cases[] = {
        {without({"chunk_size"}), "missing field `chunk_size`"},
        {without({"chunk_size", "router_model"}), "missing field `router_model`"},
        {with("provider_type", "openai"), "unknown variant `openai`"},
        {with("provider_type", "Ollama"), "unknown variant `Ollama`"},
        {with("retrieval_k", 5.0), "invalid type: floating point `5.0`, expected u32"},
        {with("chunk_size", -1), "invalid value: integer `-1`, expected u32"},
        {with("chunk_size", 4294967296ull), "invalid value: integer `4294967296`, expected u32"},
        {with("show_trace", nullptr), "invalid type: null, expected a boolean"},
        {with("openai_api_key", 5), "invalid type: integer `5`, expected a string"},
        {duplicated, "duplicate field `retrieval_k`"},
        {json::dump(default_object()) + " x", "trailing characters"},
        {"\"x\"", "invalid type: string \"x\", expected struct Settings"},
        {"", "EOF while parsing a value"},
    };
    for (const auto& [text, fault] : cases) {
        EXPECT_TRUE(reader_fault(text).starts_with(fault)) << fault << " / got: " << reader_fault(text);
    }
    EXPECT_EQ(read_settings_json(with("provider_type", "open_ai")).provider_type, ProviderType::open_ai);
}

TEST(SettingsFile, CredentialsAreSealedOnDiskAndPlainInMemory) {
    ScratchDataDir data;
    Settings settings = settings_default();
    settings.openai_api_key = "sk-test-123";
    settings.anthropic_api_key = "sk-ant-\"quoted\"";
    settings.subscription_token = "tok-ä";
    save_settings(settings);
    std::string on_disk = read_file(data.settings_file());
    for (const char* secret : {"sk-test-123", "sk-ant-", "tok-"}) EXPECT_EQ(on_disk.find(secret), std::string::npos);
    EXPECT_NE(on_disk.find(std::string("\"openai_api_key\": \"") + std::string(sealed_value_prefix)), std::string::npos);
    EXPECT_EQ(load_ai_settings(), settings);

    // Unchanged settings give the same bytes; the files hold no world-readable bits.
    save_settings(load_ai_settings());
    EXPECT_EQ(read_file(data.settings_file()), on_disk);
    struct stat info {};
    ASSERT_EQ(::stat(credential_key_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(data.settings_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    // A credential held in the clear still reads, and the next write seals it.
    json::Json plain = default_object();
    plain["openai_api_key"] = "sk-plain";
    write_file(data.settings_file(), json::dump(plain));
    Settings loaded = load_ai_settings();
    EXPECT_EQ(loaded.openai_api_key, "sk-plain");
    save_settings(loaded);
    EXPECT_EQ(read_file(data.settings_file()).find("sk-plain"), std::string::npos);

    // A sealed value moved to another key, or sealed under another key file, does not open.
    std::string sealed = seal_value("openai_api_key", "sk-moved");
    EXPECT_FALSE(open_sealed_value("anthropic_api_key", sealed).has_value());
    std::filesystem::remove(credential_key_path());
    EXPECT_FALSE(open_sealed_value("openai_api_key", sealed).has_value());
    EXPECT_EQ(load_ai_settings().openai_api_key, "");
}

TEST(SettingsFile, LoaderFallsBackWithoutTouchingTheFile) {
    ScratchDataDir data;
    json::Json empty_url = default_object();
    empty_url["ollama_base_url"] = "";
    empty_url["retrieval_k"] = 9;
    const std::string texts[] = {"{}", "{\"chunk_size\": ", json::dump(default_object()) + "\n}", "null"};
    for (const std::string& text : texts) {
        write_file(data.settings_file(), text);
        EXPECT_EQ(load_ai_settings(), settings_default()) << text;
        EXPECT_EQ(read_file(data.settings_file()), text);
    }
    write_file(data.settings_file(), json::dump(empty_url));
    Settings loaded = load_ai_settings();
    EXPECT_EQ(loaded.ollama_base_url, "http://localhost:11434");
    EXPECT_EQ(loaded.retrieval_k, 9u);
    EXPECT_EQ(read_file(data.settings_file()), json::dump(empty_url));

    write_file(data.settings_file(), "{\"generation_model\": \"\xff\"}");
    try {
        load_ai_settings();
        ADD_FAILURE() << "a file that is not UTF-8 must fail";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), "IO error: stream did not contain valid UTF-8");
    }
}

TEST(SettingsFile, AnUnreadableFileIsLoggedWithoutItsValues) {
    ScratchDataDir data;
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
    json::Json misplaced = default_object();
    misplaced["provider_type"] = "sk-live-secret";
    write_file(data.settings_file(), json::dump(misplaced));
    EXPECT_EQ(load_ai_settings(), settings_default());
    spdlog::set_default_logger(previous);
    std::vector<std::string> lines = sink->last_formatted();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("unknown variant"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("sk-live-secret"), std::string::npos) << lines[0];
}

TEST(SettingsFile, SaveFailsWithIoWhenTheFolderCannotBeMade) {
    ScratchDataDir data;
    write_file(data.path() / "blocker", "");
    setenv("PAGORA_DATA_DIR", (data.path() / "blocker" / "inner").c_str(), 1);
    try {
        save_settings(settings_default());
        ADD_FAILURE() << "expected a failure";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::io);
    }
}

struct Answer {
    bool ok;
    json::Json value;
};

Answer run_command(const std::string& name, const std::string& args) {
    auto app = build_application(true);
    Answer answer{false, nullptr};
    ipc::Call call;
    call.command = name;
    call.arguments = std::make_shared<const json::Document>(json::parse(args));
    call.reply.resolve = [&answer](const json::Json& value) { answer = {true, value}; };
    call.reply.reject = [&answer](const json::Json& value) { answer = {false, value}; };
    app->dispatcher->dispatch_or_reject(std::move(call));
    return answer;
}

TEST(SettingsCommands, UpdateWritesTheRecordOrRefusesItWithTheReadersMessage) {
    ScratchDataDir data;
    Answer first = run_command("get_settings", "{}");
    ASSERT_TRUE(first.ok);
    std::string written = read_file(data.settings_file());

    json::Json changed = first.value;
    changed["openai_api_key"] = "sk-test-123";
    changed["theme"] = "dark";
    changed.erase("principles_k");
    Answer updated = run_command("update_settings", json::dump(json::Json{{"settings", changed}}));
    ASSERT_TRUE(updated.ok) << updated.value.dump();
    EXPECT_FALSE(updated.value.contains("theme"));
    EXPECT_EQ(updated.value["principles_k"], 0);
    EXPECT_EQ(updated.value["openai_api_key"], "sk-test-123");
    EXPECT_EQ(read_file(data.settings_file()).find("sk-test-123"), std::string::npos);
    EXPECT_EQ(run_command("get_settings", "{}").value, updated.value);

    std::string before = read_file(data.settings_file());
    json::Json missing = first.value;
    missing.erase("embedding_model");
    json::Json unknown = first.value;
    unknown["provider_type"] = "openai";
    const std::pair<std::string, std::string> refusals[] = {
        {json::dump(json::Json{{"settings", missing}}),
         "invalid args `settings` for command `update_settings`: missing field `embedding_model`"},
        {json::dump(json::Json{{"settings", unknown}}),
         "invalid args `settings` for command `update_settings`: unknown variant `openai`"},
        {"{}", "invalid args `settings` for command `update_settings`: command update_settings missing required key "
               "settings"},
    };
    for (const auto& [args, text] : refusals) {
        Answer refused = run_command("update_settings", args);
        EXPECT_FALSE(refused.ok);
        ASSERT_TRUE(refused.value.is_string());
        EXPECT_TRUE(refused.value.get<std::string>().starts_with(text)) << refused.value.get<std::string>();
    }
    EXPECT_EQ(read_file(data.settings_file()), before);
    EXPECT_NE(written, before);
}

// Every row at once: a changed value travels through update_settings and get_settings, and a file
// written before a key existed reads that key as its row says (the fresh value, or the type's empty one).
TEST(SettingsCommands, EveryRowRoundTripsAndAnOlderFileReadsItsAbsentValue) {
    ScratchDataDir data;
    Answer fresh = run_command("get_settings", "{}");
    ASSERT_TRUE(fresh.ok);
    json::Json changed = fresh.value;
    for (const json::Field<Settings>& field : settings::json_record(static_cast<const Settings*>(nullptr)).fields) {
        json::Json& value = changed[field.key];
        if (field.enumeration) {
            for (std::string_view variant : field.enumeration().variants) {
                if (variant != value.get<std::string>()) value = std::string(variant);
            }
        } else if (value.is_boolean()) {
            value = !value.get<bool>();
        } else if (value.is_number_float()) {
            value = value.get<double>() + 0.5;
        } else if (value.is_number()) {
            value = value.get<std::uint64_t>() + 1;
        } else {
            value = value.get<std::string>() + "-changed";
        }
    }
    ASSERT_NE(changed, fresh.value);
    Answer updated = run_command("update_settings", json::dump(json::Json{{"settings", changed}}));
    ASSERT_TRUE(updated.ok) << updated.value.dump();
    EXPECT_EQ(updated.value, changed);
    EXPECT_EQ(run_command("get_settings", "{}").value, changed);

    json::Json older = changed;
    json::Json expected = changed;
    for (const settings::SettingsRow& row : settings::settings_rows) {
        if (row.absent == settings::Absent::refused) continue;
        older.erase(row.key);
        const json::Json& initial = fresh.value[row.key];
        json::Json& value = expected[row.key];
        if (row.absent == settings::Absent::initial) value = initial;
        else if (initial.is_boolean()) value = false;
        else if (initial.is_number()) value = 0;
        else value = "";
    }
    write_file(data.settings_file(), json::dump(older));
    EXPECT_EQ(run_command("get_settings", "{}").value, expected);
}

}  // namespace
}  // namespace pagora
