/// The book-note and reader-note commands.
#pragma once

namespace pagora::ipc {
class Registry;
}

namespace pagora::workspace {

/// get_all_book_notes, add_book_note, update_book_note, delete_book_note, reorder_book_notes.
void register_book_note_commands(ipc::Registry& registry);
/// get_notes_for_scene, get_notes_for_book, add_reader_note, update_reader_note, delete_reader_note.
void register_reader_note_commands(ipc::Registry& registry);

}  // namespace pagora::workspace
