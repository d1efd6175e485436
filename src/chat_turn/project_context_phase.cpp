// The project-context phase: the group's and book's context, with the story bible when the provider
// injects it.
#include "base/best_effort.h"
#include "base/logging.h"
#include "bible/story_bible_text.h"
#include "chat_turn/chat_turn.h"
#include "chat_turn/kept_context.h"
#include "database/connection.h"
#include "database/project_layout.h"

using pagora::base::best_effort;
using pagora::bible::render_story_bible;
using pagora::db::open_existing_project_database;
using pagora::db::project_layout;
using pagora::settings::ProviderType;
using pagora::settings::Settings;

namespace pagora::chat_turn {

namespace {

auto log() { return logging::target("app_lib::commands_chat"); }

}  // namespace

// Builds the context first, then adds the story bible to it if the provider's setting asks for
// that. A missing project or group id, a database that does not open or a failed read all give
// nullopt, which callers must accept as a normal result.
std::optional<ProjectContext> project_context_phase(const TurnSetup& setup, Tracer& tracer) {
    const ChatTurnArgs& args = setup.args;
    std::optional<ProjectContext> project_context;
    if (args.project_id.empty() || args.group_id.empty()) return project_context;
    try {
        SQLite::Database connection = open_existing_project_database(args.project_id);
        try {
            // Keeping results needs the database path, which comes from the working directory;
            // without one the context is built anew each time.
            ProjectContext context =
                setup.working_dir ? project_context_for_turn(connection, project_layout(*setup.working_dir).database,
                                                             args.group_id, args.book_id)
                                  : build_project_context(connection, args.group_id, args.book_id);
            record_trace_step(tracer, "project_context",
                              {{"has_concept", context.concepts.has_value()},
                               {"has_world", context.world.has_value()},
                               {"has_structure", context.structure.has_value()},
                               {"has_prompt", context.prompt.has_value()},
                               {"has_memory", context.memory.has_value()},
                               {"has_thread_context", context.thread_context.has_value()},
                               {"thread_context", context.thread_context.value_or("")}});
            // Set only once building and tracing are through, so a throw before this leaves the
            // result empty.
            project_context = std::move(context);
        } catch (const std::exception& error) {
            log()->warn("Failed to load project context: {}", error.what());
        }
    } catch (const std::exception&) {
        // A database that does not open leaves the turn without a project context.
    }
    if (!project_context) return project_context;
    const Settings& settings = setup.settings;
    // Each switch counts only for its own provider type, and a provider outside these three never
    // gets the bible.
    bool inject = (settings.provider_type == ProviderType::ollama && settings.ollama_inject_story_bible) ||
                  (settings.provider_type == ProviderType::open_ai && settings.openai_inject_story_bible) ||
                  (settings.provider_type == ProviderType::anthropic && settings.anthropic_inject_story_bible);
    if (!inject) return project_context;
    best_effort("inject the story bible", [&] {
        // The earlier connection ended with its try block, so this step opens its own.
        SQLite::Database connection = open_existing_project_database(args.project_id);
        std::optional<std::string> bible =
            setup.working_dir ? story_bible_for_turn(connection, project_layout(*setup.working_dir).database)
                              : render_story_bible(connection, "full", std::nullopt);
        if (!bible) return;
        std::string block = "STORY BIBLE (auto-injected)\n\n" + *bible;
        std::optional<std::string>& structure = project_context->structure;
        // The block goes after the outline and census, or becomes the structure by itself.
        // assemble_prompt tests structure for being non-empty when it asks for the tools, so an
        // injected bible alone counts there too.
        structure = structure ? *structure + "\n\n" + block : block;
        record_trace_step(tracer, "story_bible_injected", {{"auto", true}});
    });
    return project_context;
}

}  // namespace pagora::chat_turn
