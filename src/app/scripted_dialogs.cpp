/*
 * Loads the prepared answers once, when the environment names a file, and reports an unusable file
 * at construction rather than at the first dialog.
 */
#include "app/scripted_dialogs.h"
#include "json/record_fwd.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/app_error.h"

namespace pagora::app {

std::unique_ptr<ScriptedDialogs> ScriptedDialogs::from_environment() {
    const char* file = std::getenv("PAGORA_DIALOG_ANSWERS");
    if (!file || !*file) return nullptr;
    return std::make_unique<ScriptedDialogs>(file);
}

ScriptedDialogs::ScriptedDialogs(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_);
    if (!in) throw AppError::io("Cannot read the dialog answers in " + file_.string());
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions switched off, malformed text parses to a discarded value, which is not an
    // array and so ends in the Invalid error below.
    answers_ = json::Json::parse(text.str(), nullptr, false);
    if (!answers_.is_array()) throw AppError::invalid("The dialog answers in " + file_.string() + " are not a JSON array");
}

}  // namespace pagora::app
