/*
 * Fills the gaps in a credit balance and asks an Ollama server what a model can do, treating
 * transport and JSON failures as no answer.
 */
#include "json/record.h"
#include "providers/model_lists.h"

using pagora::net::HttpClient;
using pagora::net::HttpError;
using pagora::net::HttpRequest;
using pagora::net::HttpResponse;

namespace pagora::providers {

// A reply with only a budget of 10 gives 10, 0 and 0: the remaining credits are not worked out
// from the others.
BalanceApiResp balance_of(const BalanceReply& reply) {
    return BalanceApiResp{reply.budget_credits.value_or(0), reply.spent_credits.value_or(0),
                          reply.remaining_credits.value_or(0)};
}

std::optional<std::vector<std::string>> fetch_ollama_capabilities(const HttpClient& client, const std::string& url,
                                                                  const std::string& model) {
    using namespace std::chrono_literals;
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"content-type", "application/json"}};
    request.body = json::dump(json::Json{{"name", model}});
    request.timeout = 5s;
    try {
        HttpResponse response = client.send(request);
        // The status is not tested, so an error reply that is a JSON object without "capabilities"
        // gives an empty list, not nullopt.
        return json::from_text<OllamaShowResp>(std::move(response.body)).capabilities;
    } catch (const HttpError&) {
        return std::nullopt;
    } catch (const json::Error&) {
        return std::nullopt;
    }
}

}  // namespace pagora::providers
