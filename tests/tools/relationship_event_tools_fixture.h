/// A project with characters and a timeline for the relationship and timeline-event tools.
#pragma once

#include <optional>
#include <string>

#include "tools/write_tools_fixture.h"

namespace pagora::testing {

class RelationshipTools : public WriteToolsTest {
protected:
    void SetUp() override;

    /// A relationship with its first phase, created at a fixed time.
    void relate(const std::string& id, const std::string& a, const std::string& b, const std::string& type,
                const std::string& stamp);
};

}  // namespace pagora::testing
