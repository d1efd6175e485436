/// The names of the typed JSON layer, without its templates: enough for a header that declares
/// `json_record` or `json_enum` for its types, or names `Json` in a signature.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace pagora::json {

using Json = nlohmann::ordered_json;

struct Node;

/// How a value is being read: from a parsed text (faults carry offsets, extra array values are
/// "trailing characters") or from an already-parsed value such as command arguments.
struct ReadMode {
    bool from_text = true;
};

/// How the page's form and reference sheet show a field.
struct FieldForm {
    const char* placeholder = nullptr;
    const char* info = nullptr;     ///< a hint beside the label; text between ** and ** is emphasised
    int rows = 0;                   ///< a text area's height in lines; 0: one line
    const char* section = nullptr;  ///< the heading of the form's section that opens with the field
    bool beside = false;            ///< shown beside the field before it
    const char* sheet = nullptr;    ///< the reference sheet's section that shows it
};

template <class T, class Enable = void>
struct Codec;
template <class E>
struct Enum;
template <class T>
struct Record;

}  // namespace pagora::json
