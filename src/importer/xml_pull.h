/// A pull reader of XML text for the DOCX parts: element and text events in document order, without a
/// tree, so memory stays with the caller's own state. Entities are left as written; no document type
/// declaration is expanded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::importer {

class XmlPullReader {
public:
    enum class Event { start, end, empty, text, done };

    explicit XmlPullReader(std::string_view xml) : xml_(xml) {}

    /// The next event; `done` at the end of the text or after an error (see error()).
    Event next();

    /// The element's name (start, end, empty) or the raw text (text).
    std::string_view name() const { return name_; }
    std::string_view text() const { return name_; }

    /// The raw value of the attribute whose local name (after the first ":") is `local`.
    std::optional<std::string_view> attribute(std::string_view local) const;

    /// Empty while the text is well formed; else what is wrong and where.
    const std::string& error() const { return error_; }

    /// The open elements, outermost first.
    std::size_t depth() const { return open_.size(); }

private:
    Event fail(std::string message);
    Event tag();

    std::string_view xml_;
    std::size_t position_ = 0;
    std::string_view name_;
    std::string_view attributes_;
    std::vector<std::string_view> open_;
    bool seen_root_ = false;
    std::string error_;
};

/// The name after the first ":".
std::string_view local_name(std::string_view name);

/// XML text with its predefined entities and character references decoded; none when one cannot be.
std::optional<std::string> unescape_xml(std::string_view text);

}  // namespace pagora::importer
