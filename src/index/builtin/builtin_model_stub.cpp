/*
 * Refuses every embedding request by throwing, so nothing is loaded and no vector is returned.
 */
#include "index/builtin/builtin_model.h"

#include "base/app_error.h"

namespace pagora::index::builtin {

std::vector<std::vector<float>> embed_with_builtin_model(std::vector<std::string>) {
    throw AppError::invalid("Built-in model directory not configured");
}

}  // namespace pagora::index::builtin
