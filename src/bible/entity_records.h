/// The story-bible entity records: characters, locations, items, world entries and knowledge entries.
#pragma once

#include "database/records/story_records.h"

