/// Replies of the providers' model lists, model information, pull progress and account balance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record_fwd.h"
#include "net/http_client.h"

namespace pagora::providers {

struct OllamaModelDetails {
    std::optional<std::string> parameter_size;
    std::optional<std::string> quantization_level;
};

struct OllamaModelEntry {
    std::string name;
    std::optional<std::uint64_t> size;
    std::optional<OllamaModelDetails> details;
};

/// Reply of GET "/api/tags"; no "models" (or null) is no models.
struct OllamaTagsResp {
    std::optional<std::vector<OllamaModelEntry>> models;
};

/// Reply of POST "/api/show"; an absent list is empty, a null one unreadable.
struct OllamaShowResp {
    std::vector<std::string> capabilities;
};

struct OpenAiModelEntry {
    std::string id;
};

/// Reply of GET "/v1/models".
struct OpenAiModelsResp {
    std::vector<OpenAiModelEntry> data;
};

struct ProxyModelEntry {
    std::string id;
    std::string name;
    std::string tier;
};

/// Reply of the subscription service's GET "/api/tester/models".
struct ProxyModelsResp {
    std::vector<ProxyModelEntry> models;
};

/// The subscription account's credits as read: each member may be absent or null.
struct BalanceReply {
    std::optional<double> budget_credits;
    std::optional<double> spent_credits;
    std::optional<double> remaining_credits;
};

/// The credits as reported to the interface; a member the reply lacked is 0.
struct BalanceApiResp {
    double budget_credits = 0;
    double spent_credits = 0;
    double remaining_credits = 0;
};

/// One line of the streamed reply of POST "/api/pull". "error" is Ollama's in-stream failure text.
struct PullProgressLine {
    std::optional<std::string> status;
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> completed;
    std::optional<std::string> error;
};

const json::Record<OllamaModelDetails>& json_record(const OllamaModelDetails*);
const json::Record<OllamaModelEntry>& json_record(const OllamaModelEntry*);
const json::Record<OllamaTagsResp>& json_record(const OllamaTagsResp*);
const json::Record<OllamaShowResp>& json_record(const OllamaShowResp*);
const json::Record<OpenAiModelEntry>& json_record(const OpenAiModelEntry*);
const json::Record<OpenAiModelsResp>& json_record(const OpenAiModelsResp*);
const json::Record<ProxyModelEntry>& json_record(const ProxyModelEntry*);
const json::Record<ProxyModelsResp>& json_record(const ProxyModelsResp*);
const json::Record<BalanceReply>& json_record(const BalanceReply*);
const json::Record<BalanceApiResp>& json_record(const BalanceApiResp*);
const json::Record<PullProgressLine>& json_record(const PullProgressLine*);

BalanceApiResp balance_of(const BalanceReply& reply);

/// Asks Ollama for one model's capability names at `url` (the base address and "/api/show"), within
/// 5 seconds, whatever the reply's status. Nothing when no readable answer arrives; never throws.
std::optional<std::vector<std::string>> fetch_ollama_capabilities(const net::HttpClient& client, const std::string& url,
                                                                  const std::string& model);

}  // namespace pagora::providers
