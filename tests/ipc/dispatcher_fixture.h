/// A dispatcher over a registry of a few commands that count their runs, and a way to call it.
#pragma once

#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ipc/dispatcher.h"
#include "json/record.h"

namespace pagora::testing {

struct DispatchAnswer {
    bool ok;
    json::Json value;
};

/// Runs one call through a dispatcher and waits for its answer.
DispatchAnswer dispatch_call(ipc::Dispatcher& dispatcher, const std::string& name, const std::string& args);

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override;

    ipc::Registry registry;
    ipc::StateRegistry states;
    std::unique_ptr<ipc::Dispatcher> dispatcher;
    int body_runs = 0;
    std::promise<void> release;
};

}  // namespace pagora::testing
