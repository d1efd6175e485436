/// Unicode regular expressions (PCRE2 with UTF and UCP) for patterns that need Unicode `\s`, `\b` and
/// case folding; compile each pattern once and share it between threads.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::text {

/// Byte offsets of one match and its groups; a group that did not take part is std::nullopt.
class RegexMatch {
public:
    std::size_t start() const { return start_; }
    std::size_t end() const { return end_; }
    /// Whether group `index` took part in the match.
    bool has(std::size_t index) const { return index < groups_.size() && groups_[index].has_value(); }
    /// The text of group `index`, empty when it did not take part.
    std::string_view group(std::size_t index) const;

private:
    friend class UnicodeRegex;
    std::string_view subject_;
    std::size_t start_ = 0, end_ = 0;
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups_;
};

class UnicodeRegex {
public:
    /// Compiles `pattern`; an invalid pattern is a programmer error and aborts with its message.
    explicit UnicodeRegex(std::string_view pattern);
    ~UnicodeRegex();
    UnicodeRegex(const UnicodeRegex&) = delete;
    UnicodeRegex& operator=(const UnicodeRegex&) = delete;

    /// The first match at or after byte `from`; none for text that is not valid UTF-8.
    std::optional<RegexMatch> search(std::string_view subject, std::size_t from = 0) const;
    bool matches(std::string_view subject) const { return search(subject).has_value(); }

private:
    struct Code;
    std::unique_ptr<Code> code_;
};

}  // namespace pagora::text
