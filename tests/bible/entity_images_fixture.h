/// A project with one character and a folder of picked image files to upload.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bible/bible_fixture.h"

namespace pagora::testing {

class EntityImages : public BibleTest {
protected:
    void SetUp() override;

    /// A picked file of `size` bytes whose content starts with `marker`.
    std::string source(const std::string& name, std::size_t size, char marker = 'x');

    Answer upload(const std::string& path, const std::string& type = "character",
                  const std::optional<std::string>& id = std::nullopt);

    std::vector<std::string> image_files();

    std::string stored_image() { return ok("get_all_characters")[0]["featured_image"]; }

    std::string character;
    std::filesystem::path sources;
};

}  // namespace pagora::testing
