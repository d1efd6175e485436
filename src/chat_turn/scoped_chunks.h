/// What a turn's retrieval reads of the index before any search.
#pragma once

#include <vector>

#include "chat_turn/chat_turn.h"

namespace pagora::index {
class VectorStore;
}

namespace pagora::chat_turn {

/// "vector_db_info": the index's chunks in all and by collection; nothing when they cannot be read.
void trace_vector_index(Tracer& tracer, index::VectorStore& store);

/// Every chunk of the scope's scenes, else of its chapters, else of its chapter names; none when the
/// scope names nothing or the index holds nothing of it.
std::vector<index::RetrievedChunk> scoped_chunks(const RetrievalScope& scope, Tracer& tracer,
                                                 index::VectorStore& store);

}  // namespace pagora::chat_turn
