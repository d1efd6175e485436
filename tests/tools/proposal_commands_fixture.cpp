/*
 * Runs the chat setup first, then registers the proposal commands in the inherited registry.
 */
#include "tools/proposal_commands_fixture.h"

#include "chat/chat_fixture.h"
#include "tools/proposal_commands.h"

namespace pagora::testing {

void Proposals::SetUp() {
    ChatTest::SetUp();
    tools::register_proposal_commands(registry);
}

}  // namespace pagora::testing
