// The records of an extraction's result: its merged entities and the names each chapter gave.
#include "importer/extraction_merge.h"

#include "json/record.h"

namespace pagora::importer {

// Holds names, not whole entities, for one chapter. No key is marked defaulted here, unlike in the
// records that model replies are read into, because these values are filled in by the program
// itself.
const json::Record<ChapterEntities>& json_record(const ChapterEntities*) {
    using R = ChapterEntities;
    static const json::Record<R> record{"ChapterEntities",
                                        {
                                            json::field("chapter_index", &R::chapter_index),
                                            json::field("character_names", &R::character_names),
                                            json::field("location_names", &R::location_names),
                                            json::field("item_names", &R::item_names),
                                        }};
    return record;
}

// The shape of the run's final "done" event. run_entity_extraction converts the result through
// this record and then adds failed_passes to the same object, so the receiver sees seven keys, six
// of them from here. A key renamed here changes what the receiver of that event gets.
const json::Record<ExtractionResult>& json_record(const ExtractionResult*) {
    using R = ExtractionResult;
    static const json::Record<R> record{"ExtractionResult",
                                        {
                                            json::field("characters", &R::characters),
                                            json::field("locations", &R::locations),
                                            json::field("items", &R::items),
                                            json::field("events", &R::events),
                                            json::field("relationships", &R::relationships),
                                            json::field("chapter_entities", &R::chapter_entities),
                                        }};
    return record;
}

}  // namespace pagora::importer
