/// A chat turn with the Ollama provider's tools on, over a project with a book, chapters, scenes,
/// characters and memories.
#pragma once

#include <cstddef>
#include <string>

#include "chat_turn_fixture.h"
#include "json/record.h"

namespace pagora::testing {

class AgentLoopTest : public ChatTurnTest {
protected:
    void SetUp() override;

    json::Json request_body(std::size_t index);

    std::string book_id;
};

}  // namespace pagora::testing
