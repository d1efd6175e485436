/// The story-bible project of the character command tests, one fixture class for all their units.
#pragma once

#include "bible/bible_fixture.h"

namespace pagora::testing {

class CharacterCommands : public BibleTest {};

}  // namespace pagora::testing
