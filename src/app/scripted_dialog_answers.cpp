/*
 * Plays back one prepared answer per dialog and logs the exchange, all under one mutex, so that
 * concurrent dialogs neither take the same answer nor mix their log lines.
 */
#include "app/scripted_dialogs.h"

#include <fstream>

namespace pagora::app {

json::Json ScriptedDialogs::answer(const std::string& kind, const json::Json& request) {
    std::lock_guard lock(mutex_);
    json::Json value = kind == "confirm" ? json::Json(false) : json::Json();
    // A prepared null also counts as an answer and moves the position on.
    if (next_ < answers_.size()) value = answers_[next_++];
    json::Json entry = json::Json::object();
    entry["kind"] = kind;
    entry["request"] = request;
    entry["answer"] = value;
    std::ofstream log(file_.string() + ".log", std::ios::app);
    // Invalid UTF-8 in a request is replaced, since the default handler would throw.
    log << entry.dump(-1, ' ', false, json::Json::error_handler_t::replace) << '\n';
    return value;
}

}  // namespace pagora::app
