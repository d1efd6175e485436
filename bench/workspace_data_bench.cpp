// The outline's answer on a long book, in one process: `get_workspace_data`'s rows read from the project database
// (SCENES scenes in chapters of ten, as bench/long_book.py makes them), then written as JSON text straight from
// the records, as the command answers, beside the way it was written before, through a JSON tree (`to_json`, then
// `dump`, and the tree freed), in interleaved runs; the two texts must be the same. Beside them, the whole command
// as a call answers it (the project opened, its rows read and written). Medians, min and max.
//   pagora_workspace_data_bench [SCENES=5000] [RUNS=21]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <SQLiteCpp/Transaction.h>

#include "database/connection.h"
#include "database/project_layout.h"
#include "ipc/dispatcher.h"
#include "json/record.h"
#include "workspace/workspace_commands.h"

using namespace pagora;
using Clock = std::chrono::steady_clock;

namespace {

/// One book of `scenes` scenes in chapters of ten, every other column at its default.
void fill_book(SQLite::Database& db, int scenes) {
    SQLite::Transaction transaction(db);
    db.exec("DELETE FROM scenes");
    db.exec("DELETE FROM chapters");
    db.exec("DELETE FROM books");
    std::string book = db::new_uuid();
    db.exec("INSERT INTO books (id, name, sort_order) VALUES ('" + book + "', 'Long Book', 0)");
    SQLite::Statement chapter(db, "INSERT INTO chapters (id, book_id, name, sort_order, chapter_type) "
                                  "VALUES (?1, ?2, '', ?3, 'regular')");
    SQLite::Statement scene(db, "INSERT INTO scenes (id, chapter_id, sort_order, manuscript_path) "
                                "VALUES (?1, ?2, ?3, ?4)");
    std::string chapter_id;
    for (int index = 0; index < scenes; ++index) {
        if (index % 10 == 0) {
            chapter_id = db::new_uuid();
            chapter.bind(1, chapter_id);
            chapter.bind(2, book);
            chapter.bind(3, index / 10);
            chapter.exec();
            chapter.reset();
        }
        std::string id = db::new_uuid();
        scene.bind(1, id);
        scene.bind(2, chapter_id);
        scene.bind(3, index % 10);
        scene.bind(4, "manuscripts/" + id + ".md");
        scene.exec();
        scene.reset();
    }
    transaction.commit();
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* name, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-38s median %7.2f ms   (min %.2f, max %.2f)\n", name, values[values.size() / 2], values.front(),
                values.back());
}

}  // namespace

int main(int argc, char** argv) {
    int scenes = argc > 1 ? std::atoi(argv[1]) : 5000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 21;
    std::string scratch = (std::filesystem::temp_directory_path() / "pagora-outline-bench-XXXXXX").string();
    std::filesystem::path data_dir = ::mkdtemp(scratch.data());
    setenv("PAGORA_DATA_DIR", data_dir.c_str(), 1);
    std::string project_id = db::new_uuid();
    std::filesystem::path working_dir = data_dir / "projects" / project_id;
    std::filesystem::create_directories(working_dir);
    int status = 0;
    {
        db::init_or_migrate_database(working_dir / "database.sqlite");
        SQLite::Database db = db::open_project_database(project_id);
        fill_book(db, scenes);
        ipc::Registry registry;
        workspace::register_book_commands(registry);
        ipc::StateRegistry states;
        ipc::Call call;
        call.command = "get_workspace_data";
        std::string arguments = R"({"projectId":")" + project_id + R"("})";
        call.arguments = std::make_shared<const json::Document>(json::parse(arguments));
        std::string answered;
        call.reply.resolve_text = [&answered](std::string&& text) { answered = std::move(text); };
        call.reply.resolve = [&answered](const json::Json& value) { answered = "value " + json::dump(value); };
        call.reply.reject = [&answered](const json::Json& value) { answered = "failed " + json::dump(value); };
        std::vector<double> read, written, through_tree, command;
        std::size_t length = 0;
        for (int run = 0; run < runs; ++run) {
            Clock::time_point start = Clock::now();
            workspace::WorkspaceData data = workspace::get_workspace_data(db);
            read.push_back(ms_since(start));

            start = Clock::now();
            std::string text = json::to_text(data);
            written.push_back(ms_since(start));

            start = Clock::now();
            std::string tree_text;
            {
                json::Json tree = json::to_json(data);
                tree_text = json::dump(tree);
            }
            through_tree.push_back(ms_since(start));
            if (text != tree_text) {
                std::fprintf(stderr, "the written text is not the tree's\n");
                status = 1;
            }
            length = text.size();

            start = Clock::now();
            ipc::Dispatcher::run_now(*registry.find(call.command), call, states);
            command.push_back(ms_since(start));
            if (answered.size() != length) {
                std::fprintf(stderr, "the command answered otherwise: %.200s\n", answered.c_str());
                status = 1;
            }
        }
        std::printf("get_workspace_data of %d scenes: answer %zu bytes, %d interleaved runs\n", scenes, length, runs);
        report("rows read from the database", read);
        report("written straight to text", written);
        report("reference: through a JSON tree", through_tree);
        report("the whole command, answered as text", command);
    }
    std::filesystem::remove_all(data_dir);
    return status;
}
