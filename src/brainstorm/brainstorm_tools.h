/// The two tools that the brainstorm offers its model: update_book_concept and ready_to_create.
#pragma once

#include <vector>

#include "providers/provider_types.h"

namespace pagora::brainstorm {

/// update_book_concept, then ready_to_create; new values at every call. Their schemas are generic JSON
/// values, so they are written with every object's members in ascending byte order.
std::vector<providers::ToolDefinition> build_brainstorm_tools();

}  // namespace pagora::brainstorm
