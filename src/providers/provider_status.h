/// The provider status check: reachability, models, a line for the author and the subscription balance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "providers/model_lists.h"
#include "providers/provider_probes.h"
#include "settings/settings.h"

namespace pagora::providers {

struct ProviderStatus {
    bool connected = false;
    std::vector<std::string> models;
    std::vector<ModelDetail> model_details;
    settings::ProviderType provider_type = settings::ProviderType::none;
    std::string message;
    std::optional<BalanceApiResp> subscription_balance;
};

const json::Record<ProviderStatus>& json_record(const ProviderStatus*);

/// Loads the settings and probes their provider. Throws only the loader's AppError; every network
/// outcome becomes part of the answer.
ProviderStatus check_provider_status();

}  // namespace pagora::providers
