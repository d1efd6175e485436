/// A scratch data folder, a scripted loopback model server and the settings that point at it, and a
/// runner of entity extraction that keeps every event it sends.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "importer/extraction_run.h"
#include "importer/model_server.h"
#include "ipc/command.h"
#include "json/record_fwd.h"
#include "settings/settings.h"
#include "support/scratch_data_dir.h"

namespace pagora::testing {

class ExtractionRunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void use_provider(settings::ProviderType type, const std::string& key = "");

    ipc::Channel channel();

    /// The events' types, with the data of "progress" and "rate_limited" as "progress 1/3" and "rate_limited 60".
    std::vector<std::string> event_lines();
    json::Json last_event();

    /// Runs the extraction on this thread; without a clock, waits return at once.
    void run(const std::vector<importer::ChapterText>& chapters);
    void run(const std::vector<importer::ChapterText>& chapters, importer::ExtractionClock clock);

    ScratchDataDir data;
    ModelServer model;
    importer::ExtractionState state;
    std::mutex events_mutex;
    std::vector<json::Json> events;
};

}  // namespace pagora::testing
