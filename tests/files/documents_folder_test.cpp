/*
 * Checks how the documents folder is found from the environment. A user-dirs.dirs entry naming an
 * existing folder wins; without an entry it is Documents under home, or home itself if that is
 * missing. The test builds a home and a configuration folder, points the environment at them
 * through ScopedEnv, and rewrites user-dirs.dirs for each row.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "files/documents_folder.h"

using pagora::files::documents_folder;

namespace pagora {
namespace {

namespace fs = std::filesystem;

/// Sets an environment variable for one scope, and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // Kept as a copy, since a later setenv may invalidate getenv's memory. An empty `saved_`
        // means the variable was unset, and the destructor unsets it again.
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // The pointer is kept, not the characters, so the name must outlive the object, as a string
    // literal does.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(DocumentsFolder, TheUsersDocumentsFolderElseHome) {
    fs::path base = fs::temp_directory_path() / ("pagora-documents-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::path home = base / "home";
    fs::create_directories(home / "Dokumente");
    fs::create_directories(home / "Documents");
    fs::create_directories(base / "elsewhere" / "Papers");
    fs::create_directories(base / "config");

    struct Row {
        const char* name;
        const char* dirs_file;  ///< user-dirs.dirs under $XDG_CONFIG_HOME, or none
        fs::path expected;
    };
    // An entry naming a missing folder leads to home, although home/Documents exists at that
    // point.
    const Row rows[] = {
        {"no user-dirs file", nullptr, home / "Documents"},
        {"a folder under home", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home / "Dokumente"},
        {"an absolute folder", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"/BASE/elsewhere/Papers\"\n",
         base / "elsewhere" / "Papers"},
        {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
        {"a folder that does not exist", "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n", home},
        {"a line of another key only", "XDG_MUSIC_DIR=\"$HOME/Documents/../Dokumente\"\n", home / "Documents"},
    };
    ScopedEnv home_env("HOME", home.string());
    ScopedEnv config_env("XDG_CONFIG_HOME", (base / "config").string());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(base / "config" / "user-dirs.dirs");
        if (row.dirs_file) {
            std::string text = row.dirs_file;
            // The absolute path is known only at run time, so the five characters of "/BASE" stand
            // for it in the table.
            if (auto at = text.find("/BASE"); at != std::string::npos) text.replace(at, 5, base.string());
            std::ofstream(base / "config" / "user-dirs.dirs") << text;
        }
        EXPECT_EQ(documents_folder(), row.expected);
    }

    fs::remove_all(home / "Documents");
    fs::remove(base / "config" / "user-dirs.dirs");
    EXPECT_EQ(documents_folder(), home);
    {
        // The inner scope ends first and gives HOME back its test value; `home_env` restores the
        // original later.
        ScopedEnv no_home("HOME", std::nullopt);
        EXPECT_EQ(documents_folder(), fs::path());
    }
    fs::remove_all(base);
}

}  // namespace
}  // namespace pagora
