/*
 * Holds the JSON names for the model lists, model details, pull progress and account balance
 * replies. The pointer argument picks the overload and is not read. How forgiving a record is
 * depends largely on the member's C++ type: an optional can stand for a missing value, a plain
 * string or vector cannot, so changing a type in the header also changes which replies can be
 * read.
 */
#include "json/record.h"
#include "providers/model_lists.h"

namespace pagora::providers {

using json::field;

const json::Record<OllamaModelDetails>& json_record(const OllamaModelDetails*) {
    static const json::Record<OllamaModelDetails> record{"OllamaModelDetails", {
        field("parameter_size", &OllamaModelDetails::parameter_size),
        field("quantization_level", &OllamaModelDetails::quantization_level),
    }};
    return record;
}

const json::Record<OllamaModelEntry>& json_record(const OllamaModelEntry*) {
    // size and details are optional, so an entry can be listed by name alone; inside details both
    // members are optional again.
    static const json::Record<OllamaModelEntry> record{"OllamaModelEntry", {
        field("name", &OllamaModelEntry::name),
        field("size", &OllamaModelEntry::size),
        field("details", &OllamaModelEntry::details),
    }};
    return record;
}

const json::Record<OllamaTagsResp>& json_record(const OllamaTagsResp*) {
    // The list is an optional, unlike the plain vectors of the other two model lists, which lets a
    // missing or null "models" stand for no models.
    static const json::Record<OllamaTagsResp> record{"OllamaTagsResp", {field("models", &OllamaTagsResp::models)}};
    return record;
}

const json::Record<OllamaShowResp>& json_record(const OllamaShowResp*) {
    // capabilities is a plain vector and cannot hold "absent" itself, so defaulted() supplies the
    // empty list when the member is missing. It does not cover an explicit null.
    static const json::Record<OllamaShowResp> record{"OllamaShowResp", {
        field("capabilities", &OllamaShowResp::capabilities).defaulted(),
    }};
    return record;
}

const json::Record<OpenAiModelEntry>& json_record(const OpenAiModelEntry*) {
    static const json::Record<OpenAiModelEntry> record{"OpenAiModelEntry", {field("id", &OpenAiModelEntry::id)}};
    return record;
}

const json::Record<OpenAiModelsResp>& json_record(const OpenAiModelsResp*) {
    static const json::Record<OpenAiModelsResp> record{"OpenAiModelsResp", {field("data", &OpenAiModelsResp::data)}};
    return record;
}

const json::Record<ProxyModelEntry>& json_record(const ProxyModelEntry*) {
    // None of the three is optional, so an entry has to bring its id, name and tier.
    static const json::Record<ProxyModelEntry> record{"ProxyModelEntry", {
        field("id", &ProxyModelEntry::id),
        field("name", &ProxyModelEntry::name),
        field("tier", &ProxyModelEntry::tier),
    }};
    return record;
}

const json::Record<ProxyModelsResp>& json_record(const ProxyModelsResp*) {
    static const json::Record<ProxyModelsResp> record{"ProxyModelsResp", {field("models", &ProxyModelsResp::models)}};
    return record;
}

const json::Record<BalanceReply>& json_record(const BalanceReply*) {
    // The record's name is BalanceApiResp although the type is BalanceReply, so two records share
    // that name. The overload is chosen by type, so the shared name does not mix them up.
    static const json::Record<BalanceReply> record{"BalanceApiResp", {
        field("budget_credits", &BalanceReply::budget_credits),
        field("spent_credits", &BalanceReply::spent_credits),
        field("remaining_credits", &BalanceReply::remaining_credits),
    }};
    return record;
}

const json::Record<BalanceApiResp>& json_record(const BalanceApiResp*) {
    // Uses the same three names as BalanceReply but with plain doubles: balance_of sits between
    // them and fills the gaps with 0.
    static const json::Record<BalanceApiResp> record{"BalanceApiResp", {
        field("budget_credits", &BalanceApiResp::budget_credits),
        field("spent_credits", &BalanceApiResp::spent_credits),
        field("remaining_credits", &BalanceApiResp::remaining_credits),
    }};
    return record;
}

const json::Record<PullProgressLine>& json_record(const PullProgressLine*) {
    // One shape serves each kind of progress line, which is why all four members are optional.
    // PullStreamReader::read_line looks at error first, then at status, and passes total and
    // completed on.
    static const json::Record<PullProgressLine> record{"PullProgressLine", {
        field("status", &PullProgressLine::status),
        field("total", &PullProgressLine::total),
        field("completed", &PullProgressLine::completed),
        field("error", &PullProgressLine::error),
    }};
    return record;
}

}  // namespace pagora::providers
