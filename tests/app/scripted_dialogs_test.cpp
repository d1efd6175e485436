/*
 * Feeds ScriptedDialogs a JSON list of answers from a temporary file, then checks the replies, the
 * log written beside that file, and the refusal of a script it cannot use.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/scripted_dialogs.h"
#include "base/app_error.h"
#include "json/record_fwd.h"

using pagora::app::ScriptedDialogs;

namespace pagora {
namespace {

namespace fs = std::filesystem;
using json::Json;

TEST(ScriptedDialogs, AnswersInOrderThenCancelsAndLogsEveryDialog) {
    // The process id keeps test runs going on at the same time from sharing a file.
    fs::path file = fs::temp_directory_path() / ("pagora-answers-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << R"([true, "/books/novel.pagora", ["/a.txt", "/b.txt"]])";
    // A log left by an earlier run could upset the count of five lines below.
    fs::remove(file.string() + ".log");
    {
        // The inner block destroys the object before its log is read.
        ScriptedDialogs dialogs(file);
        EXPECT_EQ(dialogs.answer("confirm", {{"message", "Delete?"}}), Json(true));
        EXPECT_EQ(dialogs.answer("save", {{"defaultPath", "novel.pagora"}}), Json("/books/novel.pagora"));
        EXPECT_EQ(dialogs.answer("open", {{"multiple", true}}), Json::parse(R"(["/a.txt", "/b.txt"])"));
        // The three scripted answers are used up, so a confirm now gives false and an open gives
        // null.
        EXPECT_EQ(dialogs.answer("confirm", Json::object()), Json(false));
        EXPECT_EQ(dialogs.answer("open", Json::object()), Json());
    }
    std::ifstream log(file.string() + ".log");
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, R"({"kind":"confirm","request":{"message":"Delete?"},"answer":true})");
    // Starts at 1 because the first line has already been read.
    int lines = 1;
    for (std::string line; std::getline(log, line);) ++lines;
    EXPECT_EQ(lines, 5);

    // Valid JSON that is not an array is refused; the last check covers a file that does not
    // exist.
    std::ofstream(file) << R"({"not": "a list"})";
    EXPECT_THROW(ScriptedDialogs{file}, AppError);
    fs::remove(file);
    fs::remove(file.string() + ".log");
    EXPECT_THROW(ScriptedDialogs{file}, AppError);
}

}  // namespace
}  // namespace pagora
