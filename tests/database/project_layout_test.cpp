/*
 * Checks that a project id becomes a folder path under the data directory only if it is a
 * canonical UUID, and that newly made ids pass the same test.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/app_error.h"
#include "database/project_layout.h"

using pagora::db::ProjectLayout;
using pagora::db::is_canonical_uuid;
using pagora::db::new_uuid;
using pagora::db::project_dir;

namespace pagora {
namespace {

TEST(ProjectLayout, OnlyCanonicalUuidsBecomeFolders) {
    setenv("PAGORA_DATA_DIR", "/tmp/pagora-layout-test", 1);
    EXPECT_EQ(project_dir("0f8fad5b-d9cb-469f-a165-70867728950e"),
              std::filesystem::path("/tmp/pagora-layout-test/projects/0f8fad5b-d9cb-469f-a165-70867728950e"));
    // The last three are near misses: one digit short, a slash for the first dash, and a final g.
    for (const char* bad : {"", "..", "../etc", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5b/d9cb-469f-a165-70867728950e",
                            "0f8fad5b-d9cb-469f-a165-70867728950g"}) {
        try {
            project_dir(bad);
            ADD_FAILURE() << bad;
        } catch (const AppError& error) {
            EXPECT_EQ(error.kind(), AppError::Kind::invalid);
        }
    }
    std::string fresh = new_uuid();
    EXPECT_TRUE(is_canonical_uuid(fresh));
    // Index 14 opens the third group (8 + 1 + 4 + 1), where a UUID carries its version.
    EXPECT_EQ(fresh[14], '4');
}

}  // namespace
}  // namespace pagora
