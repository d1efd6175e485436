// The book's order for printing: its matter pages and chapters, their titles and numbers.
#include <array>
#include <string>
#include <utility>

#include "export/typst_markup.h"
#include "text/utf8_text.h"

using pagora::text::trim_unicode_white_space;

namespace pagora::exporting {

// Spells 1 to 99 and gives digits for the rest, so 0 becomes "0" and 100 becomes "100". For 42,
// tens[4] is "Forty" and units[2] is "two", giving "Forty-two"; 40 has no remainder and stays
// "Forty".
std::string number_to_words(unsigned number) {
    static constexpr std::array<const char*, 20> ones{
        "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve",
        "Thirteen", "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen", "Twenty"};
    // The first two places are empty and never read, because numbers up to 20 are answered from
    // `ones`.
    static constexpr std::array<const char*, 10> tens{
        "", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
    static constexpr std::array<const char*, 10> units{
        "", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    if (number >= 1 && number <= 20) return ones[number - 1];
    if (number > 20 && number < 100) {
        std::string out = tens[number / 10];
        if (number % 10 != 0) out = out + "-" + units[number % 10];
        return out;
    }
    return std::to_string(number);
}

// Takes the largest value that still fits, again and again. The table must stay in falling order
// with the subtractive pairs in place: 1994 gives M, CM, XC, IV, so "MCMXCIV". Zero gives the
// empty text, and 4000 gives "MMMM" since M repeats without limit.
std::string to_roman_numeral(unsigned number) {
    static constexpr std::array<std::pair<unsigned, const char*>, 13> table{{
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
    }};
    std::string out;
    for (const auto& [value, symbol] : table) {
        while (number >= value) {
            out += symbol;
            number -= value;
        }
    }
    return out;
}

// Every kind not listed counts as front matter, including "dedication", "author_note" and unknown
// kinds. A new kind meant for the end of the book must be added here.
bool is_back_matter_kind(std::string_view scene_type) {
    return scene_type == "epilogue" || scene_type == "appendix" || scene_type == "glossary" ||
           scene_type == "afterword" || scene_type == "about_author" || scene_type == "acknowledgements";
}

std::optional<std::string> matter_title(std::string_view scene_type) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> titles{{
        {"preface", "Preface"}, {"foreword", "Foreword"}, {"prologue", "Prologue"}, {"epigraph", "Epigraph"},
        {"epilogue", "Epilogue"}, {"appendix", "Appendix"}, {"glossary", "Glossary"}, {"afterword", "Afterword"},
        {"dedication", "Dedication"}, {"author_note", "Author's Note"}, {"about_author", "About the Author"},
        {"acknowledgements", "Acknowledgements"},
    }};
    // These scenes have no title at all, which differs from an unknown kind, whose name is made
    // into a title below.
    if (scene_type.empty() || scene_type == "none") return std::nullopt;
    for (const auto& [kind, title] : titles) {
        if (kind == scene_type) return std::string(title);
    }
    // An unknown kind keeps its own letters with spaces for underscores, so "list_of_maps" becomes
    // "list of maps", without capitals.
    std::string out(scene_type);
    for (char& c : out) {
        if (c == '_') c = ' ';
    }
    return out;
}

// The items point into `chapters`, so the caller must keep that vector alive and unchanged while
// using them. A preface and an epilogue in the front matter with chapters A and B give preface, A,
// B, epilogue.
std::vector<ExportItem> build_export_items(const std::vector<ExportChapter>& chapters) {
    // Only the first "front_matter" chapter supplies matter pages; the main loop passes over every
    // chapter of that type.
    const ExportChapter* front = nullptr;
    for (const ExportChapter& chapter : chapters) {
        if (chapter.chapter_type == "front_matter") {
            front = &chapter;
            break;
        }
    }
    std::vector<ExportItem> items;
    auto add_matter = [&](bool back) {
        if (!front) return;
        for (const ExportScene& scene : front->scenes) {
            // The same scenes are walked twice, and this test sends each one to exactly one of the
            // two passes, keeping their stored order within it.
            if (is_back_matter_kind(scene.scene_type) != back) continue;
            // Tests the HTML text itself, so a scene holding only white space gets no page, while
            // one with empty tags still does.
            if (trim_unicode_white_space(scene.html).empty()) continue;
            items.push_back({ExportItem::Kind::matter_page, &scene, nullptr});
        }
    };
    add_matter(false);
    for (const ExportChapter& chapter : chapters) {
        if (chapter.chapter_type == "front_matter") continue;
        items.push_back({ExportItem::Kind::chapter, nullptr, &chapter});
    }
    add_matter(true);
    return items;
}

}  // namespace pagora::exporting
