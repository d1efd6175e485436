/// A chat turn with the Ollama provider's tools on, over a project with a book, chapters, scenes,
/// characters and memories.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "chat_turn_fixture.h"
#include "json/record.h"

namespace pagora::testing {

class AgentLoopTest : public ChatTurnTest {
protected:
    using Reply = ScriptedModelServer::Reply;

    /// An Ollama stream whose final line carries these tool calls (name, arguments) and this text.
    static Reply ollama_reply(std::vector<std::pair<std::string, json::Json>> calls, const std::string& content = "");

    void SetUp() override;

    json::Json request_body(std::size_t index);

    std::string book_id;
};

}  // namespace pagora::testing
