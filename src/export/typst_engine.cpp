/*
 * Runs the Typst compiler as a child process in a private temp folder and turns the outcome into a
 * PDF, SVG pages or an error text for the author. Both compile functions write the sources there,
 * pick font folders by the scripts in the markup, log characters no font has, and start the
 * engine. Its exit state and error stream decide between a list of markup errors, told by chapter
 * and scene, and a fault message. A TypstDocument owns its folder, because page_svgs runs the
 * engine again on the main.typ kept there.
 */
#include "export/typst_engine.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include <unicode/utf8.h>

#include "base/app_error.h"
#include "base/logging.h"
#include "export/font_coverage.h"

namespace pagora::exporting {

namespace fs = std::filesystem;

const char* const missing_glyph_message =
    "Some characters in your manuscript are not supported by the selected font. This usually happens with "
    "non-Latin scripts (e.g. CJK, Arabic, Devanagari) or unusual symbols. Please remove unsupported "
    "characters and try again.";

std::string engine_fault_message(EngineStep step, const std::optional<std::string>& fault_text) {
    // An empty text counts like a missing one, so the message never ends in a bare colon.
    std::string text = fault_text && !fault_text->empty() ? *fault_text : "unknown error";
    if (text.find("glyphs") != std::string::npos && text.find("fell out of range") != std::string::npos) {
        return missing_glyph_message;
    }
    switch (step) {
    case EngineStep::compile: return "Typst rendering failed unexpectedly: " + text;
    case EngineStep::pdf: return "PDF generation failed unexpectedly: " + text;
    case EngineStep::svg: return "SVG rendering failed unexpectedly: " + text;
    }
    // Reached only by a value outside the three enumerators, since each case of the switch
    // returns.
    return text;
}

namespace {

fs::path from_environment_or(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset; otherwise the path would be empty instead
    // of the fallback.
    if (value && *value) return fs::path(value);
    return fallback;
}

// A file that is missing or cannot be opened gives an empty string and no exception. Callers build
// on that: an absent document.pdf is recognised by its empty bytes, and an absent error file reads
// as no diagnostics.
std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

constexpr std::string_view private_folder_prefix = "pagora-typst-";

/// A folder only this process can enter, removed with everything in it. Its name carries the process
/// id ("pagora-typst-{pid}-XXXXXX"), so a later start can tell the folder of a killed run.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern =
            (fs::temp_directory_path() / (std::string(private_folder_prefix) + std::to_string(::getpid()) + "-XXXXXX"))
                .string();
        // mkdtemp replaces the X characters inside the buffer itself, so the pattern holds the
        // real folder name only after this call. It creates the folder with access for the owner
        // alone.
        if (!mkdtemp(pattern.data())) throw AppError::from_errno(errno);
        path_ = pattern;
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() {
        std::error_code ignored;
        // The path is empty after release(), and then nothing is removed. The error_code overload
        // keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    fs::path release() { return std::exchange(path_, fs::path()); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the test flushes the buffered bytes, so a full disk that only shows at the
    // flush is still reported.
    out.close();
    if (!out) throw AppError::io("Could not write " + path.filename().string());
}

// What is left of one engine process. A run ended by a signal keeps finished at false and
// exit_code at -1, so callers must test finished before they trust the code.
struct EngineRun {
    bool finished = false;  ///< exited on its own, with `exit_code`
    int exit_code = -1;
    std::string diagnostics;  ///< what the engine wrote on its error stream
};

/// Runs the engine with an argument vector (never a shell) in `folder`, its error stream to a file there.
EngineRun run_engine(const fs::path& folder, const std::vector<std::string>& arguments) {
    fs::path program = typst_program();
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only when argv_text is complete, because growing it later could move
    // the strings and leave the pointers dangling. The same order holds for env_text and envp
    // below.
    for (std::string& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // A small fixed environment: nothing of ours (keys, folders) reaches the engine.
    std::vector<std::string> env_text{"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "HOME=" + folder.string(),
                                      "XDG_CACHE_HOME=" + (folder / "cache").string(), "NO_COLOR=1"};
    std::vector<char*> envp;
    for (std::string& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    const std::string errors_path = (folder / "engine-errors.txt").string();
    const std::string folder_text = folder.string();
    // Noted before the fork so the child can compare it with getppid(). If the parent died before
    // the death signal was armed, the child already has another parent and exits, since no signal
    // would come any more.
    const pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child < 0) {
        int failure = errno;
        throw AppError::invalid(engine_fault_message(EngineStep::compile, "cannot start the typesetting engine at " +
                                                                             program.string() + ": " + std::strerror(failure)));
    }
    if (child == 0) {
        // The engine dies with us: a killed export leaves no typesetting process behind.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        int input = ::open("/dev/null", O_RDONLY);
        int output = ::open("/dev/null", O_WRONLY);
        int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Code 127 stands for a child that never became the engine. Because it is not 1,
        // reported_errors answers false and the callers tell it as a fault, with "unknown error"
        // when the error file is empty or absent.
        if (input < 0 || output < 0 || errors < 0) ::_exit(127);
        if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(errors, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        // The arguments name main.typ, document.pdf and the page files without a folder, so they
        // resolve against this working directory.
        if (::chdir(folder_text.c_str()) != 0) ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }

    int status = 0;
    // A signal handler in this process can interrupt the wait with EINTR. Giving up then would
    // leave the child unreaped and read its error file while it may still be writing.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw AppError::from_errno(errno);
    }
    EngineRun run;
    run.diagnostics = read_whole(errors_path);
    if (WIFEXITED(status)) {
        run.finished = true;
        run.exit_code = WEXITSTATUS(status);
    }
    return run;
}

/// The text of an engine fault: the message of its panic, else nothing.
std::optional<std::string> fault_text_of(const EngineRun& run) {
    const std::string& text = run.diagnostics;
    // A panic prints its location on the "panicked at" line and the message on the lines after it.
    // From "thread 'main' panicked at a.rs:1:2:\nindex out of range\nnote: run with" the steps
    // below keep "index out of range".
    std::size_t at = text.find("panicked at ");
    if (at == std::string::npos) {
        // Without a panic the whole error stream is the fault text, less its trailing blanks and
        // line feeds.
        std::string trimmed = text;
        while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ')) trimmed.pop_back();
        if (trimmed.empty()) return std::nullopt;
        return trimmed;
    }
    std::size_t line_end = text.find('\n', at);
    // A panic line with nothing after it gives an empty message, which ends as nullopt and is told
    // as "unknown error".
    std::string message = line_end == std::string::npos ? "" : text.substr(line_end + 1);
    std::size_t note = message.find("\nnote:");
    if (note != std::string::npos) message.resize(note);
    std::size_t hint = message.find("\n\ntypst has crashed");
    if (hint != std::string::npos) message.resize(hint);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    if (message.empty()) return std::nullopt;
    return message;
}

/// Whether a run that ended with errors reported them as diagnostics rather than by faulting.
bool reported_errors(const EngineRun& run) {
    // The panic test is needed besides the exit code, so that a crash which also ends with code 1
    // is not shown to the author as a list of markup errors.
    return run.finished && run.exit_code == 1 && run.diagnostics.find("panicked at ") == std::string::npos;
}

// The options that the PDF and SVG runs share. Ignoring system fonts keeps the result from
// depending on what is installed on the machine, and both package paths point into the private
// folder for the same reason. The human format matters to describe_engine_errors, which parses its
// lines.
std::vector<std::string> common_arguments(const fs::path& folder, const std::vector<fs::path>& font_folders) {
    std::vector<std::string> arguments{"--root", folder.string()};
    for (const fs::path& fonts : font_folders) arguments.insert(arguments.end(), {"--font-path", fonts.string()});
    arguments.insert(arguments.end(), {"--ignore-system-fonts", "--package-path", (folder / "packages").string(),
                                       "--package-cache-path", (folder / "packages").string(), "--diagnostic-format",
                                       "human"});
    return arguments;
}

std::string trim_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

/// The byte offset of a 1-based line and character column of `text`.
std::size_t offset_of(std::string_view text, std::size_t line, std::size_t column) {
    std::size_t at = 0;
    for (std::size_t current = 1; current < line && at < text.size(); ++current) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return text.size();
        at = end + 1;
    }
    for (std::size_t current = 1; current < column && at < text.size() && text[at] != '\n'; ++current) {
        // Continuation bytes have the form 10xxxxxx and are stepped over, so a two-byte letter
        // such as é counts as one column.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

std::string compilation_failure(const EngineRun& run, std::string_view markup, const std::vector<MarkupPlace>& places) {
    // Without places no chapter could be named, so the engine's own text is kept, line numbers
    // included.
    if (places.empty()) return "Typst compilation failed: " + trim_end(run.diagnostics);
    return "Typst compilation failed: " + describe_engine_errors(run.diagnostics, markup, places);
}

}  // namespace

std::string describe_engine_errors(std::string_view diagnostics, std::string_view markup,
                                   const std::vector<MarkupPlace>& places) {
    struct Entry {
        std::string text;
        std::optional<std::size_t> offset;
    };
    std::vector<Entry> entries;
    // True from an "error: " line up to the next "warning: " line. It keeps the hints and
    // positions of a warning from being added to the error before it, and it guarantees that
    // entries is not empty where back() is used.
    bool in_error = false;
    std::size_t at = 0;
    while (at < diagnostics.size()) {
        std::size_t end = diagnostics.find('\n', at);
        if (end == std::string_view::npos) end = diagnostics.size();
        std::string_view line = diagnostics.substr(at, end - at);
        at = end + 1;
        std::size_t lead = line.find_first_not_of(' ');
        std::string_view body = lead == std::string_view::npos ? std::string_view() : line.substr(lead);
        if (line.starts_with("error: ")) {
            entries.push_back({std::string(line.substr(7)), std::nullopt});
            in_error = true;
        } else if (line.starts_with("warning: ")) {
            in_error = false;
        } else if (!in_error) {
            continue;
        } else if (body.starts_with("= hint: ")) {
            entries.back().text += " (hint: " + std::string(body.substr(8)) + ")";
        } else if (std::size_t source = line.find("main.typ:"); source != std::string_view::npos &&
                                                                 !entries.back().offset) {
            // Only the first position after an error is used; later ones find the offset already
            // set. From "main.typ:12:5" the nine characters of the file name and colon are
            // dropped, leaving "12:5" to be read as row 12 and column 5.
            std::string_view position = line.substr(source + 9);
            std::size_t row = 0;
            std::size_t column = 0;
            auto [after_row, row_error] = std::from_chars(position.data(), position.data() + position.size(), row);
            if (row_error == std::errc() && after_row < position.data() + position.size() && *after_row == ':') {
                std::from_chars(after_row + 1, position.data() + position.size(), column);
                // A column that cannot be read stays 0 and is raised to 1, which is the start of
                // the row.
                entries.back().offset = offset_of(markup, row, std::max<std::size_t>(column, 1));
            }
        }
    }
    // Output in which no error line was recognised is passed on whole, so the author still gets
    // some text.
    if (entries.empty()) return trim_end(std::string(diagnostics));
    std::string out;
    for (const Entry& entry : entries) {
        if (!out.empty()) out += "; ";
        out += entry.text;
        // An error without a position, or one in the markup before the first place, is listed
        // without a chapter. Otherwise an entry reads like: unknown variable: x (chapter "One",
        // scene "Dawn").
        const MarkupPlace* place = entry.offset ? place_at(places, *entry.offset) : nullptr;
        if (!place) continue;
        out += " (chapter \"" + place->chapter + "\"";
        if (!place->scene.empty()) out += ", scene \"" + place->scene + "\"";
        out += ")";
    }
    return out;
}

void remove_stale_engine_folders() {
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) return;
    // The error_code forms end the loop quietly when the temp folder cannot be read further, for
    // instance because another process changes it.
    for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with(private_folder_prefix)) continue;
        std::string_view rest = std::string_view(name).substr(private_folder_prefix.size());
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        // Nine digits at most keep the number within a 32-bit pid_t, and the dash must follow
        // directly. For "pagora-typst-4242-ab12CD" the rest is "4242-ab12CD", digits is 4 and
        // rest[4] is the dash.
        if (digits == 0 || digits > 9 || digits >= rest.size() || rest[digits] != '-') continue;
        pid_t owner = static_cast<pid_t>(std::stol(std::string(rest.substr(0, digits))));
        struct stat info {};
        // lstat does not follow a symbolic link, so a link with a matching name is skipped and not
        // resolved to its target. Folders of other users are skipped as well.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        // A folder whose process still runs is in use (or its id was taken again: left for a later start).
        if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        // Reached only when kill failed with ESRCH, which means that no process has this id. A
        // folder that cannot be removed does not stop the loop.
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

fs::path typst_program() {
    return from_environment_or("PAGORA_TYPST", fs::path(PAGORA_SOURCE_DIR) / ".cache" / "typst" / "bin" / "typst");
}

fs::path export_fonts_dir() {
    return from_environment_or("PAGORA_EXPORT_FONTS", fs::path(PAGORA_SOURCE_DIR) / "resources" / "fonts" / "export");
}

fs::path fallback_fonts_dir(std::string_view folder) {
    fs::path fonts = export_fonts_dir().lexically_normal();
    // A trailing slash leaves an empty last component, and parent_path() would then only strip the
    // slash. "/data/export/" becomes "/data/export" here, so the fallback folder is looked for in
    // "/data".
    if (fonts.filename().empty()) fonts = fonts.parent_path();
    return fonts.parent_path() / folder;
}

// Takes the first entry of the table, so reordering fallback_scripts changes what this answers.
fs::path cjk_fonts_dir() { return fallback_fonts_dir(fallback_scripts[0].folder); }

std::vector<fs::path> font_folders_for(std::string_view markup) {
    std::vector<fs::path> folders{export_fonts_dir()};
    ScriptSet scripts = scripts_needed(markup);
    for (std::size_t script = 0; script < fallback_scripts.size(); ++script) {
        // Bit n of a ScriptSet stands for entry n of fallback_scripts; typst_font_list reads the
        // set in the same way.
        if (!(scripts & (ScriptSet{1} << script))) continue;
        std::error_code ignored;
        fs::path folder = fallback_fonts_dir(fallback_scripts[script].folder);
        // A folder that is not installed is left out without an error. Its characters then turn up
        // in the coverage warning.
        if (fs::is_directory(folder, ignored)) folders.push_back(folder);
    }
    return folders;
}

std::vector<char32_t> warn_about_uncovered_characters(std::string_view markup, const std::vector<fs::path>& folders) {
    // Missing characters are logged and returned but never thrown, so the export goes on.
    std::vector<char32_t> missing = coverage_of(folders).uncovered(markup);
    if (!missing.empty()) {
        logging::target("app_lib::commands_export")
            ->warn("No export font has {} character{} of this book, which print as empty boxes: {}", missing.size(),
                   missing.size() == 1 ? "" : "s", describe_characters(missing));
    }
    return missing;
}

std::vector<UncoveredCharacters> uncovered_characters(const BookMarkup& book, const std::vector<fs::path>& folders) {
    const FontCoverage& coverage = coverage_of(folders);
    std::vector<char32_t> missing = coverage.uncovered(book.text);
    std::vector<UncoveredCharacters> out;
    if (missing.empty()) return out;
    // Sorted for the binary search made for each character below. The order of the result comes
    // from the walk through the text, not from this list.
    std::sort(missing.begin(), missing.end());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(book.text.data());
    std::int32_t length = static_cast<std::int32_t>(book.text.size());
    std::int32_t index = 0;
    while (index < length) {
        std::int32_t start = index;
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        // The first test also drops broken UTF-8, for which U8_NEXT gives a negative value, and it
        // passes over ASCII without a search.
        if (c < 0x80 || !std::binary_search(missing.begin(), missing.end(), static_cast<char32_t>(c))) continue;
        const MarkupPlace* place = place_at(book.places, static_cast<std::size_t>(start));
        std::string chapter = place ? place->chapter : "Title page";
        // Groups are found by name, so two chapters with the same name share one entry.
        auto group = std::find_if(out.begin(), out.end(), [&](const UncoveredCharacters& g) { return g.chapter == chapter; });
        if (group == out.end()) group = out.insert(out.end(), UncoveredCharacters{chapter, {}});
        if (std::find(group->characters.begin(), group->characters.end(), static_cast<char32_t>(c)) ==
            group->characters.end()) {
            group->characters.push_back(static_cast<char32_t>(c));
        }
    }
    return out;
}

bool typst_engine_available() {
    fs::path program = typst_program();
    // The execute permission of a folder means that it may be entered, so access() alone would
    // accept a folder at this path.
    return access(program.c_str(), X_OK) == 0 && fs::is_regular_file(program);
}

// The exchange leaves the source with an empty folder path. Its destructor then removes nothing,
// and the folder has one owner.
TypstDocument::TypstDocument(TypstDocument&& other) noexcept
    : folder_(std::exchange(other.folder_, fs::path())),
      font_folders_(std::move(other.font_folders_)),
      pdf_(std::move(other.pdf_)) {}

TypstDocument& TypstDocument::operator=(TypstDocument&& other) noexcept {
    // Without this test, assigning a document to itself would delete the folder it still needs.
    if (this != &other) {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
        folder_ = std::exchange(other.folder_, fs::path());
        font_folders_ = std::move(other.font_folders_);
        pdf_ = std::move(other.pdf_);
    }
    return *this;
}

TypstDocument::~TypstDocument() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

namespace {

/// Writes "main.typ" and the drop-cap package into `root`.
void write_sources(const fs::path& root, const std::string& markup) {
    write_text(root / "main.typ", markup);
    // An output stream does not create folders, so this one must exist before the package files
    // are written. The import line from typst_page_setup looks for the package here.
    fs::create_directory(root / "droplet");
    for (const SourceFile& file : droplet_sources()) write_text(root / file.path, file.text);
}

/// The files "page-….svg" of `folder` in page order, at most `limit`.
std::vector<std::string> svg_pages_in(const fs::path& folder, std::size_t limit) {
    std::vector<std::pair<std::string, fs::path>> pages;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("page-") && name.ends_with(".svg")) pages.emplace_back(name, entry.path());
    }
    // Zero-padded numbers sort in page order.
    std::sort(pages.begin(), pages.end());
    std::vector<std::string> out;
    for (const auto& page : pages) {
        // The range passed to the engine limits one run only. An earlier page_svgs call with a
        // larger limit leaves its files in the same folder, so the count is cut here too.
        if (out.size() == limit) break;
        out.push_back(read_whole(page.second));
    }
    return out;
}

// The engine puts the padded page number in place of {0p}. The limit must be at least 1, as "1-0"
// is no page range; page_svgs returns early for 0 and compile_typst_svg_pages raises it to 1.
std::vector<std::string> svg_arguments(const fs::path& folder, const std::vector<fs::path>& font_folders,
                                       std::size_t limit) {
    std::vector<std::string> arguments{"compile"};
    std::vector<std::string> common = common_arguments(folder, font_folders);
    arguments.insert(arguments.end(), common.begin(), common.end());
    arguments.insert(arguments.end(), {"--format", "svg", "--pages", "1-" + std::to_string(limit), "main.typ",
                                       "page-{0p}.svg"});
    return arguments;
}

}  // namespace

TypstDocument compile_typst_document(const std::string& markup, const std::vector<MarkupPlace>& places) {
    PrivateFolder folder;
    // From release() on the PrivateFolder removes nothing; the document takes over, so a throw
    // further down still cleans up through its destructor.
    fs::path root = folder.release();
    TypstDocument document;
    document.folder_ = root;  // removed with the document from here on
    document.font_folders_ = font_folders_for(markup);
    write_sources(root, markup);
    warn_about_uncovered_characters(markup, document.font_folders_);

    std::vector<std::string> arguments{"compile"};
    std::vector<std::string> common = common_arguments(root, document.font_folders_);
    arguments.insert(arguments.end(), common.begin(), common.end());
    arguments.insert(arguments.end(), {"--format", "pdf", "main.typ", "document.pdf"});
    EngineRun run = run_engine(root, arguments);
    // Tested first, because exit code 1 also meets the next condition, which would turn the
    // author's error list into a fault message.
    if (reported_errors(run)) throw AppError::invalid(compilation_failure(run, markup, places));
    if (!run.finished || run.exit_code != 0) {
        throw AppError::invalid(engine_fault_message(EngineStep::compile, fault_text_of(run)));
    }
    std::string bytes = read_whole(root / "document.pdf");
    // An exit code of 0 without a readable PDF is told as a fault of the PDF step, with "unknown
    // error" as its text.
    if (bytes.empty()) throw AppError::invalid(engine_fault_message(EngineStep::pdf, std::nullopt));
    document.pdf_.assign(bytes.begin(), bytes.end());
    return document;
}

std::vector<std::string> TypstDocument::page_svgs(std::size_t limit) const {
    if (limit == 0) return {};
    // Compiles the main.typ in the folder a second time, with the font folders of the first run.
    // The document must not have been moved from, as its folder path would then be empty.
    EngineRun run = run_engine(folder_, svg_arguments(folder_, font_folders_, limit));
    // Exit code 1 is no special case here: this markup has compiled before, so any failure is told
    // as a fault.
    if (!run.finished || run.exit_code != 0) {
        throw AppError::invalid(engine_fault_message(EngineStep::svg, fault_text_of(run)));
    }
    return svg_pages_in(folder_, limit);
}

std::vector<std::string> compile_typst_svg_pages(const std::string& markup, std::size_t limit,
                                                 const std::vector<MarkupPlace>& places) {
    // Stays the owner to the end of the function. The pages are read into strings before the
    // folder goes.
    PrivateFolder folder;
    write_sources(folder.path(), markup);
    std::vector<fs::path> font_folders = font_folders_for(markup);
    warn_about_uncovered_characters(markup, font_folders);
    // A limit of 0 still renders one page, so errors in the markup are thrown; only afterwards is
    // the empty list returned.
    EngineRun run =
        run_engine(folder.path(), svg_arguments(folder.path(), font_folders, std::max<std::size_t>(limit, 1)));
    if (reported_errors(run)) throw AppError::invalid(compilation_failure(run, markup, places));
    if (!run.finished || run.exit_code != 0) {
        throw AppError::invalid(engine_fault_message(EngineStep::svg, fault_text_of(run)));
    }
    if (limit == 0) return {};
    return svg_pages_in(folder.path(), limit);
}

}  // namespace pagora::exporting
