/*
 * Fills one registry with the story-bible commands by calling the registration function of one
 * family after another. register_timeline_edit_commands is not called here because
 * register_timeline_commands already does so, and a second call would register those commands
 * twice.
 */
#include "bible/bible_commands.h"

namespace pagora::bible {

void register_bible_commands(ipc::Registry& registry) {
    register_character_commands(registry);
    register_location_commands(registry);
    register_item_commands(registry);
    register_world_entry_commands(registry);
    register_knowledge_commands(registry);
    register_entity_image_commands(registry);
    register_canon_suggestion_commands(registry);
    register_relationship_commands(registry);
    register_node_position_commands(registry);
    register_timeline_commands(registry);
    register_timeline_entity_commands(registry);
}

}  // namespace pagora::bible
