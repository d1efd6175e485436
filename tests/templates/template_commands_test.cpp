// create_project_from_json: a refused text creates nothing, a failure part-way leaves no project behind.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "base/logging.h"
#include "json/record.h"
#include "project/app_state.h"
#include "project/scratch_home.h"
#include "support/command_calls.h"
#include "templates/template_commands.h"

using pagora::project::AppState;
using pagora::project::load_app_state;

namespace pagora::testing {
namespace {

namespace fs = std::filesystem;

// Holds the nine lists the reader demands, with a book, a chapter and a scene chained by their
// references. Later tests spoil copies of it by searching for "book":"$b" and protagonist, so both
// pieces must stay in the text exactly as written.
const std::string sound = R"({"books":[{"$ref":"$b","name":"Book"}],)"
                          R"("chapters":[{"$ref":"$c","book":"$b","name":"Opening"}],)"
                          R"("scenes":[{"$ref":"$s","chapter":"$c","manuscript":"It began."}],)"
                          R"("characters":[{"$ref":"$m","name":"Mara","role":"protagonist"}],)"
                          R"("locations":[],"items":[],"relationships":[],"timelines":[],"events":[]})";

class TemplateCommands : public ScratchHome, protected CommandCalls {
protected:
    void SetUp() override {
        // The override replaces the base SetUp, so that one has to be called by hand, ahead of the
        // registration.
        ScratchHome::SetUp();
        templates::register_template_commands(registry);
    }

    Answer create(const std::string& text) {
        return call("create_project_from_json", {{"name", "From AI"}, {"templateJson", text}});
    }
    // The folder may not exist yet, and directory_iterator throws on a missing path, so that case
    // counts as 0. Loose files are not counted.
    std::size_t project_folders() const {
        if (!fs::exists(projects())) return 0;
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(projects())) count += entry.is_directory() ? 1 : 0;
        return count;
    }
};

// One commit subject per line, newest first, each ended by a newline. Git's error output is merged
// in, so a failed call shows its reason in the comparison.
std::string git_subjects(const fs::path& directory) {
    std::string command = "git -C '" + directory.string() + "' log --format=%s 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

TEST_F(TemplateCommands, ASoundTemplateBecomesARecentProjectWithItsFirstCommit) {
    std::ostringstream log;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    auto logger = logging::target("app_lib::commands_template");
    logger->sinks().push_back(sink);

    Answer made = create(sound);
    // Taken off before the first ASSERT, which leaves the test at once on failure: the sink refers
    // to the local stream and must not stay on the logger once that stream is gone.
    logger->sinks().pop_back();
    ASSERT_TRUE(made.ok) << made.value.dump();
    EXPECT_TRUE(made.value["pagora_file_path"].is_null());
    EXPECT_EQ(made.value["name"], "From AI");
    fs::path directory = made.value["working_directory"].get<std::string>();
    EXPECT_EQ(git_subjects(directory), "Initial project\n");
    EXPECT_NE(log.str().find("Created project from AI-generated template: 1 books, 1 chapters, 1 scenes, 1 characters"),
              std::string::npos)
        << log.str();
    AppState state = load_app_state();
    ASSERT_EQ(state.recent_projects.size(), 1U);
    EXPECT_TRUE(state.recent_projects[0].was_open_on_quit);
    EXPECT_FALSE(state.recent_projects[0].pagora_file_path);
}

TEST_F(TemplateCommands, RefusedTextsAndFailuresPartWayLeaveNothingBehind) {
    Answer unread = create("{}");
    EXPECT_EQ(unread.value, json::Json({{"type", "invalid"},
                                        {"message", "Invalid project: Failed to parse template JSON: missing field "
                                                    "`books` at line 1 column 2"}}));

    std::string unresolved = sound;
    // Eleven is the length of the whole "book":"$b" member. The text can still be read; it fails
    // when the chapter's book is looked up.
    unresolved.replace(unresolved.find(R"("book":"$b")"), 11, R"("book":"$nope")");
    EXPECT_EQ(create(unresolved).message(), "Invalid project: Unresolved template reference: $nope");

    std::string capital = sound;
    // Readable too, but the role is refused when the character's row is inserted. Just the start
    // of the message is compared, since the detail of the failed insert follows it.
    capital.replace(capital.find("protagonist"), 11, "Protagonist");
    EXPECT_TRUE(create(capital).message().starts_with("Invalid project: Failed to insert character: "))
        << create(capital).message();

    // Checked after all the failed calls, so a folder left by any one of them would show here.
    EXPECT_EQ(project_folders(), 0U);
    EXPECT_TRUE(load_app_state().recent_projects.empty());
}

// The one-shot command line keeps stdout for its answer and stderr for events; its log lines go to the
// log file as every other way in writes them.
TEST_F(TemplateCommands, TheCommandLineWritesItsLogLinesToTheLogFile) {
    json::Json arguments = {{"name", "From AI"}, {"templateJson", sound}};
    // The arguments reach the program through stdin, asked for by the "-", which keeps the
    // template's quotes away from the shell.
    write(root / "arguments.json", json::dump(arguments));
    // popen carries stdout alone, so stderr goes to a file and the two can be checked apart.
    std::string command = "PAGORA_DATA_DIR='" + data().string() + "' '" PAGORA_BINARY "' call create_project_from_json - < '" +
                          (root / "arguments.json").string() + "' 2> '" + (root / "stderr").string() + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        // pclose gives the wait status; 0 means a normal exit with code 0. Had popen failed, out
        // would stay empty and the search for project_id below would fail.
        EXPECT_EQ(pclose(pipe), 0) << out;
    }
    EXPECT_NE(out.find("\"project_id\""), std::string::npos) << out;
    EXPECT_EQ(out.find("Created project"), std::string::npos) << out;
    EXPECT_EQ(read(root / "stderr"), "");
    EXPECT_NE(read(data() / "logs" / "pagora.log").find("Created project from AI-generated template: 1 books"),
              std::string::npos);
}

}  // namespace
}  // namespace pagora::testing
