/*
 * Turns a blocking HTTP request into an asynchronous command call and back. invoke builds a Call
 * from the JSON body, gives it reply callbacks that fulfil a shared promise, dispatches it and
 * waits on the future before writing the response. Channel messages take another way out: they are
 * pushed to the page's client queue while the command runs, and a header tells the page how far to
 * read that queue. emit only hands a named payload to the application's events.
 */
#include "ipc/http_calls.h"

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <httplib.h>

#include "ipc/back_end.h"
#include "ipc/client_queues.h"
#include "ipc/http_routes.h"
#include "json/record.h"

namespace pagora::ipc {

namespace {

/// The command that stops a streaming command, for those that run until they finish or are stopped.
const char* cancel_command_of(const std::string& command) {
    // The names returned here are handed to the client queue, so each must match a registered
    // command. A null result means that the call is not tracked as a stream.
    if (command == "chat_send_message") return "chat_cancel_generation";
    if (command == "brainstorm_send_message") return "brainstorm_cancel";
    if (command == "extract_entities" || command == "parse_manuscript") return "cancel_extraction";
    return nullptr;
}

/// A call's answer: the value, or the text of one that the command wrote.
struct Answered {
    bool ok = false;
    json::Json value;
    std::optional<std::string> text;
};

/// {"ok": …, "value": …}, the written text put in as it is.
std::string reply_text(Answered answered) {
    // Without written text the envelope is built as JSON. Rejections come this way too, since only
    // resolve_text sets the text and it implies ok.
    if (!answered.text) {
        json::Json reply = json::Json::object();
        reply["ok"] = answered.ok;
        reply["value"] = std::move(answered.value);
        return json::dump(reply);
    }
    std::string& text = *answered.text;
    static constexpr std::string_view head = "{\"ok\":true,\"value\":";
    // Splices the envelope around the text without parsing it: [1,2] becomes
    // {"ok":true,"value":[1,2]}. The text must therefore be one complete JSON value.
    text.insert(0, head);
    text += '}';
    return std::move(text);
}

}  // namespace

void invoke(const RouteContext& context, const httplib::Request& request, httplib::Response& response) {
    json::Document body = json::parse(request.body);
    // The order matters: the root is known to be an object before its members are looked up, and
    // cmd to exist before its type is read.
    if (body.syntax_error || !body.root.is_object() || !body.root.find("cmd") || !body.root.find("cmd")->is_string()) {
        response.status = 400;
        response.set_content("expected {\"cmd\": …, \"args\": {…}}", "text/plain");
        return;
    }
    Call call;
    call.command = body.root.find("cmd")->text;
    const json::Node* client_node = body.root.find("client");
    // A missing or non-string client leaves the id empty, which turns off both channels and stream
    // cancellation for this call.
    std::string client_id = client_node && client_node->is_string() ? client_node->text : "";
    const json::Node* window_node = body.root.find("window");
    if (window_node && window_node->is_string()) call.window_label = window_node->text;
    auto arguments = std::make_shared<json::Document>();
    if (const json::Node* args = body.root.find("args")) arguments->root = *args;
    else arguments->root.type = json::Node::Type::object;
    call.arguments = std::move(arguments);
    // Shared because std::function needs copyable captures and a promise can only be moved. The
    // command must answer exactly once: a second set_value throws.
    auto answer = std::make_shared<std::promise<Answered>>();
    call.reply.resolve = [answer](const json::Json& value) { answer->set_value({true, value, {}}); };
    call.reply.resolve_text = [answer](std::string&& text) { answer->set_value({true, nullptr, std::move(text)}); };
    call.reply.reject = [answer](const json::Json& value) { answer->set_value({false, value, {}}); };
    ClientQueues* queues = &context.queues;
    auto streamed = std::make_shared<std::atomic<bool>>(false);
    call.channels = [queues, client_id, streamed](const json::Node* value, Channel& out) {
        static const std::string prefix = "__CHANNEL__:";
        // A channel argument is a string such as "__CHANNEL__:7", which gives the id "7". Anything
        // else, or a call without a client id, is declined and leaves out untouched.
        if (!value || !value->is_string() || value->text.rfind(prefix, 0) != 0 || client_id.empty()) return false;
        streamed->store(true);
        std::string channel_id = value->text.substr(prefix.size());
        auto queue = queues->client(client_id);
        // The channel shares ownership of the queue, so it can still push after this request has
        // ended. The second callback lets the sender see that the queue has closed.
        out = Channel([queue, channel_id](const json::Json& message) {
            json::Json envelope = json::Json::object();
            envelope["kind"] = "channel";
            envelope["id"] = channel_id;
            envelope["message"] = message;
            queue->push(json::dump(envelope));
        }, [queue] { return !queue->closed(); });
        return true;
    };
    // A streaming call of a page that stops polling is cancelled with the page's queue.
    std::shared_ptr<ClientQueue> streaming;
    const char* cancel = cancel_command_of(call.command);
    if (cancel && !client_id.empty()) {
        streaming = context.queues.client(client_id);
        // Registered before dispatch, so that the stream is already known to the queue when the
        // command starts.
        streaming->begin_stream(cancel);
    }
    auto future = answer->get_future();
    context.app.dispatcher->dispatch_or_reject(std::move(call));
    // Holds this request's thread until the command answers. An unknown command is rejected by
    // dispatch_or_reject, so it ends the wait as well.
    Answered answered = future.get();
    if (streaming) streaming->end_stream(cancel);
    // The channel's messages sent before the answer are in the page's queue by now: the page holds the
    // answer back until a poll covering this count has delivered them.
    if (streamed->load()) response.set_header(through_header, std::to_string(context.queues.pushed()));
    response.set_header("Cache-Control", "no-store");
    response.set_content(reply_text(std::move(answered)), "application/json");
}

void emit(const RouteContext& context, const httplib::Request& request, httplib::Response& response) {
    json::Document body = json::parse(request.body);
    const json::Node* name = body.syntax_error ? nullptr : body.root.find("event");
    if (!name || !name->is_string()) {
        response.status = 400;
        return;
    }
    const json::Node* payload = body.root.find("payload");
    // A missing payload is emitted as JSON null rather than refused.
    context.app.events.emit(name->text, payload ? json::to_json_value(*payload) : json::Json());
    response.set_content("null", "application/json");
}

}  // namespace pagora::ipc
