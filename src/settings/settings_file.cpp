#include "settings/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>

#include <spdlog/spdlog.h>

#include "base/app_error.h"
#include "files/app_paths.h"
#include "files/atomic_file.h"
#include "json/record.h"
#include "settings/credential_seal.h"
#include "settings/setting_codec.h"
#include "settings/settings_table.h"
#include "text/utf8_text.h"

using pagora::files::create_file_atomically;
using pagora::files::settings_file_path;
using pagora::files::write_file_atomically;
using pagora::text::is_valid_utf8;

namespace pagora::settings {

namespace {

std::mutex& writer_mutex() {
    static std::mutex mutex;
    return mutex;
}

/// The reader's message with every quoted or back-ticked part masked, so that no value of the file
/// (a credential in the wrong place, say) reaches the log.
std::string masked_reader_message(const std::string& message) {
    std::string out;
    char open = 0;
    for (char c : message) {
        if (open) {
            if (c == open) {
                out += "…";
                out += c;
                open = 0;
            }
            continue;
        }
        out += c;
        if (c == '`' || c == '"') open = c;
    }
    return out;
}

}  // namespace

std::string settings_file_text(const Settings& settings) {
    Settings sealed = settings;
    for (const SettingsRow& row : settings_rows) {
        if (!row.sealed) continue;
        std::string& value = sealed.*row.text_member();
        if (!value.empty()) value = seal_value(row.key, value);
    }
    return json::dump_pretty(json::to_json(sealed));
}

namespace {

/// Writes the settings file; with `only_if_absent`, never over a file that exists by then.
bool write_settings_file(const Settings& settings, bool only_if_absent) {
    std::filesystem::path path = settings_file_path();
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) throw AppError::io(error.message());
    std::lock_guard lock(writer_mutex());
    std::string text;
    try {
        text = settings_file_text(settings);
    } catch (const nlohmann::json::exception& failure) {
        throw AppError::json(failure.what());
    }
    if (only_if_absent) return create_file_atomically(path, text, 0600);
    write_file_atomically(path, text, 0600);
    return true;
}

}  // namespace

void save_settings(const Settings& settings) { write_settings_file(settings, false); }

Settings load_ai_settings() {
    std::filesystem::path path = settings_file_path();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Another process of ours may save the author's settings between the check and this write.
        Settings defaults = settings_default();
        if (write_settings_file(defaults, true)) return defaults;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AppError::from_errno(errno);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw AppError::from_errno(errno);
    if (!is_valid_utf8(text)) throw AppError::io("stream did not contain valid UTF-8");
    Settings settings;
    try {
        settings = read_settings_json(std::move(text));
    } catch (const json::Error& failure) {
        spdlog::warn("settings file {} is not readable as settings ({}); using the defaults, file left as it is",
                     path.string(), masked_reader_message(failure.message()));
        settings = settings_default();
    }
    fill_blanks(settings, settings_rows);
    return settings;
}

Settings load_settings_for_command() {
    try {
        return load_ai_settings();
    } catch (const AppError& error) {
        throw AppError::invalid("Settings error: " + error.message());
    } catch (const std::exception& error) {
        // A settings path that cannot be read as a file fails in the stream library.
        throw AppError::invalid(std::string("Settings error: ") + error.what());
    }
}

}  // namespace pagora::settings
