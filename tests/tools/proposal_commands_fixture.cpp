#include "tools/proposal_commands_fixture.h"

#include "chat/chat_fixture.h"
#include "json/record_fwd.h"
#include "tools/project_changes.h"
#include "tools/proposal_commands.h"

using pagora::db::new_uuid;
using pagora::providers::JsonValue;
using pagora::providers::ProviderToolCall;

namespace pagora::testing {

namespace fs = std::filesystem;
using json::Json;

void Proposals::SetUp() {
    ChatTest::SetUp();
    tools::register_proposal_commands(registry);
}

}  // namespace pagora::testing
