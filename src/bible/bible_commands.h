/// Registration of the story-bible commands: entities, knowledge entries, images and canon suggestions.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::bible {

void register_character_commands(ipc::Registry& registry);
void register_location_commands(ipc::Registry& registry);
void register_item_commands(ipc::Registry& registry);
void register_world_entry_commands(ipc::Registry& registry);
void register_knowledge_commands(ipc::Registry& registry);
void register_entity_image_commands(ipc::Registry& registry);
void register_canon_suggestion_commands(ipc::Registry& registry);
void register_relationship_commands(ipc::Registry& registry);
/// The relationship map's node positions.
void register_node_position_commands(ipc::Registry& registry);
void register_timeline_commands(ipc::Registry& registry);
/// Updating, deleting, reordering, branching and linking; register_timeline_commands registers them last.
void register_timeline_edit_commands(ipc::Registry& registry);
/// The knowledge matrix's rows and the knowledge of one timeline.
void register_timeline_entity_commands(ipc::Registry& registry);

/// Every command of this folder's families.
void register_bible_commands(ipc::Registry& registry);

}  // namespace pagora::bible
