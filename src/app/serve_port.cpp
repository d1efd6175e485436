/*
 * Picks a port for a data folder, first from the file stored in it and otherwise from a hash of
 * the folder's path. Both public functions go through stored_port, where 0 means that nothing
 * usable is stored.
 */
#include "app/serve_port.h"
#include "base/best_effort.h"

#include <fstream>
#include <sstream>

#include "files/atomic_file.h"
#include "json/nlohmann_json.h"

using pagora::base::best_effort;
using pagora::files::write_file_atomically;

namespace pagora::app {

namespace {

constexpr const char* file_name = "serve.json";
constexpr int lowest = 20000;
constexpr int highest = 32767;

int stored_port(const std::filesystem::path& data_dir) {
    std::ifstream in(data_dir / file_name);
    if (!in) return 0;
    std::stringstream text;
    text << in.rdbuf();
    auto value = json::parse_sorted_or_discarded(text.str());
    if (!value.is_object() || !value.contains("port") || !value["port"].is_number_integer()) return 0;
    int port = value["port"].get<int>();
    // A number outside 1 to 65535 counts as nothing stored, so the derived port applies and a
    // later call may overwrite the file.
    return port > 0 && port < 65536 ? port : 0;
}

}  // namespace

int preferred_serve_port(const std::filesystem::path& data_dir) {
    if (int port = stored_port(data_dir)) return port;
    std::error_code error;
    // Different spellings of one folder should hash alike; if the path cannot be resolved, it is
    // hashed as given.
    auto folder = std::filesystem::weakly_canonical(data_dir, error);
    // FNV-1a over the folder's path: stable across runs and machines' restarts.
    std::uint32_t hash = 2166136261u;
    for (char c : (error ? data_dir : folder).string()) {
        // The cast keeps bytes above 127 from being sign-extended and changing the upper bits of
        // the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // The range holds 12768 ports: remainder 0 gives 20000 and remainder 12767 gives 32767.
    return lowest + static_cast<int>(hash % static_cast<std::uint32_t>(highest - lowest + 1));
}

void remember_serve_port(const std::filesystem::path& data_dir, int port) {
    if (stored_port(data_dir) != 0) return;
    best_effort("store the serve port", [&] {
        std::filesystem::create_directories(data_dir);
        write_file_atomically(data_dir / file_name, nlohmann::json{{"port", port}}.dump() + "\n");
    });
}

}  // namespace pagora::app
