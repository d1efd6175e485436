/// A chat project with the proposal commands registered.
#pragma once

#include <optional>
#include <string>

#include "chat/chat_fixture.h"

namespace pagora::testing {

class Proposals : public ChatTest {
protected:
    void SetUp() override;
};

}  // namespace pagora::testing
