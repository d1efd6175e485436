/*
 * Registers `finalise_import`, which passes the wizard's accepted entries on to
 * write_finalised_entities and returns its counts.
 */
#include "importer/import_commands.h"

#include "importer/import_finalise.h"
#include "ipc/command.h"

namespace pagora::importer {

void register_finalise_import_command(ipc::Registry& registry) {
    using ipc::RunMode;
    // The listed argument names stand in the order of the lambda's parameters, so change both
    // together. `chapterEntities` may be left out, and then no scenes are linked.
    registry.add(ipc::command(
        "finalise_import", RunMode::within_call,
        {"projectId", "characters", "locations", "items", "events", "relationships", "chapterEntities"},
        [](const std::string& project_id, const std::vector<FinaliseCharacter>& characters,
           const std::vector<FinaliseLocation>& locations, const std::vector<FinaliseItem>& items,
           const std::vector<FinaliseEvent>& events, const std::vector<FinaliseRelationship>& relationships,
           const std::optional<std::vector<FinaliseChapterEntities>>& chapter_entities) {
            return write_finalised_entities(project_id, characters, locations, items, events, relationships,
                                            chapter_entities);
        }));
}

}  // namespace pagora::importer
