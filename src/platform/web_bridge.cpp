/*
 * Receives the JSON texts a page posts and routes them by "kind" to a command call, an event, a
 * shell operation or the answer to a flush request. Commands and shell operations carry an id,
 * which is sent back with the result so the page can match the two; events get no answer. Work
 * that finishes later holds the window's serial instead of a pointer, because the window may have
 * closed by then, and it returns to the main thread through on_main. Malformed messages are
 * dropped without an answer.
 */
#include "platform/web_bridge.h"

#include "json/record.h"
#include "platform/app_scheme.h"
#include "platform/desktop_app.h"
#include "platform/shell_operations.h"
#include "platform/test_hooks.h"

namespace pagora::platform {

namespace {

/// A JSON value as a JavaScript expression.
std::string js_value(const json::Json& value) { return json::dump(value); }

/// Answers a call on the main thread with the answer's JSON text, after recording it for the test.
void answer_later(Desktop& desktop, std::uint64_t serial, json::Json id, std::string command, bool ok,
                  std::string value_text) {
    // Queued even when the caller is already on the main thread, so a reply may come from any
    // thread. The desktop is captured by reference and must outlive the queued work.
    on_main([&desktop, serial, id = std::move(id), command = std::move(command), ok, text = std::move(value_text)] {
        if (TestHooks* hooks = desktop.test_hooks()) hooks->call_answered(command, ok, text);
        desktop.answer(serial, id, ok, text);
    });
}

void invoke(Desktop& desktop, ShellWindow& window, const json::Node& message) {
    const json::Node* id = message.find("id");
    const json::Node* command = message.find("cmd");
    if (!id || !command || !command->is_string()) return;
    json::Json call_id = json::to_json_value(*id);
    std::uint64_t serial = window.serial;
    ipc::Call call;
    call.command = command->text;
    call.window_label = window.label;
    // The parsed message is local to on_page_message, so the arguments get a document of their own
    // that the call shares. Without "args" the command sees an empty object; a value of another
    // type is passed on as it is.
    auto arguments = std::make_shared<json::Document>();
    if (const json::Node* args = message.find("args")) arguments->root = *args;
    else arguments->root.type = json::Node::Type::object;
    call.arguments = std::move(arguments);
    // Taken before the call is moved into the dispatcher, since the replies need the name for the
    // test's record.
    std::string name = command->text;
    call.reply.resolve = [&desktop, serial, call_id, name](const json::Json& value) {
        answer_later(desktop, serial, call_id, name, true, json::dump(value));
    };
    // For a result that is already JSON text: it goes out unchanged, where resolve would serialize
    // a value first.
    call.reply.resolve_text = [&desktop, serial, call_id, name](std::string&& text) {
        answer_later(desktop, serial, call_id, name, true, std::move(text));
    };
    call.reply.reject = [&desktop, serial, call_id, name](const json::Json& value) {
        answer_later(desktop, serial, call_id, name, false, json::dump(value));
    };
    call.channels = [&desktop, serial](const json::Node* value, ipc::Channel& out) {
        static const std::string prefix = "__CHANNEL__:";
        // "__CHANNEL__:7" opens a channel with the id "7". Anything else answers false and leaves
        // out untouched.
        if (!value || !value->is_string() || value->text.rfind(prefix, 0) != 0) return false;
        std::string channel_id = value->text.substr(prefix.size());
        out = ipc::Channel([&desktop, serial, channel_id](const json::Json& event) {
            on_main([&desktop, serial, channel_id, event] {
                // Events sent after the window has closed find no target and are dropped.
                if (ShellWindow* target = desktop.find(serial)) {
                    // Both parts are serialized as JSON, so the id 7 arrives quoted, as in
                    // channel("7",{"done":true}). The leading test makes the script do nothing in
                    // a page that has not defined __pagoraIpc.
                    desktop.evaluate(*target, "window.__pagoraIpc&&window.__pagoraIpc.channel(" + js_value(channel_id) +
                                                  "," + js_value(event) + ")");
                }
            });
        });
        return true;
    };
    desktop.app().dispatcher->dispatch_or_reject(std::move(call));
}

void emit(Desktop& desktop, const json::Node& message) {
    const json::Node* name = message.find("event");
    if (!name || !name->is_string() || name->text.empty()) return;
    const json::Node* payload = message.find("payload");
    desktop.app().events.emit(name->text, payload ? json::to_json_value(*payload) : json::Json());
}

/// Answered like commands. Runs after the message handler returned, since dialogs wait for the author.
void shell(Desktop& desktop, ShellWindow& window, const json::Node& message) {
    const json::Node* id = message.find("id");
    const json::Node* op = message.find("op");
    if (!id || !op || !op->is_string()) return;
    json::Json call_id = json::to_json_value(*id);
    const json::Node* args_node = message.find("args");
    // Anything but an object becomes an empty one, so the operation's lookups by key find nothing
    // and use their fallbacks or report a missing text.
    json::Json args = args_node && args_node->is_object() ? json::to_json_value(*args_node) : json::Json::object();
    std::uint64_t serial = window.serial;
    std::string name = op->text;
    on_main([&desktop, serial, call_id, name, args] {
        // Looked up again because the window may have closed while this was queued; the operation
        // is then not run at all.
        ShellWindow* caller = desktop.find(serial);
        if (!caller) return;
        bool ok = true;
        json::Json value;
        try {
            value = run_shell_operation(desktop, *caller, name, args);
        } catch (const std::exception& error) {
            // The exception's text becomes the answer's value, with ok false, so the page sees a
            // rejected call.
            ok = false;
            value = std::string(error.what());
        }
        std::string text = json::dump(value);
        if (TestHooks* hooks = desktop.test_hooks()) hooks->call_answered("shell:" + name, ok, text);
        // Addressed by serial, not through caller, since a dialog may have stayed open for long
        // before this point.
        desktop.answer(serial, call_id, ok, text);
    });
}

/// The page's answer to the request to write its pending saves before its window closes.
void flushed(Desktop& desktop, ShellWindow& window, const json::Node& message) {
    const json::Node* ok = message.find("ok");
    const json::Node* failure = message.find("error");
    // Only a JSON true counts as written; a missing "ok", 1 or "true" is reported as a failure to
    // write.
    bool written = ok && ok->type == json::Node::Type::boolean && ok->boolean;
    std::string text = failure && failure->is_string() ? failure->text : "";
    std::uint64_t serial = window.serial;
    // Closing destroys the view whose message handler runs now: after it has returned.
    on_main([&desktop, serial, written, text] { desktop.on_flush_answer(serial, written, text); });
}

}  // namespace

void on_page_message(Desktop& desktop, ShellWindow& window, WebKitJavascriptResult* result) {
    // Only pages of the embedded interface may call: other pages never load (see decide_policy), and a
    // view whose page is not ours is refused here as well.
    if (!shows_interface(window.view)) return;
    // The value belongs to result and is not released here, unlike the string made from it below.
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    json::Document message = json::parse(text_of(GText(jsc_value_to_string(value))));
    if (message.syntax_error || !message.root.is_object()) return;
    const json::Node* kind = message.root.find("kind");
    if (!kind || !kind->is_string()) return;
    if (kind->text == "invoke") invoke(desktop, window, message.root);
    else if (kind->text == "emit") emit(desktop, message.root);
    else if (kind->text == "shell") shell(desktop, window, message.root);
    else if (kind->text == "flushed") flushed(desktop, window, message.root);
}

}  // namespace pagora::platform
