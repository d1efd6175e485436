/// A project with a book, chapters, scenes and story-bible records for the structure and knowledge tools.
#pragma once

#include <optional>
#include <string>

#include "tools/write_tools_fixture.h"

namespace pagora::testing {

class StructureKnowledgeTools : public WriteToolsTest {
protected:
    void seed();

    std::string scene_links(const std::string& id);
};

}  // namespace pagora::testing
