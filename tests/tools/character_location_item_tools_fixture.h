/// The write-tool projects of the character, location and item tool tests, one fixture class per suite
/// for all their units.
#pragma once

#include "tools/write_tools_fixture.h"

namespace pagora::testing {

class CharacterTools : public WriteToolsTest {};

class LocationItemTools : public WriteToolsTest {};

}  // namespace pagora::testing
