/// The fingerprint of a scene's manuscript text that tells whether its index is current.
#pragma once

#include <string>
#include <string_view>

namespace pagora::index {

/// SipHash-1-3 with zero keys over the text's bytes followed by one 0xFF byte, as 16 lower-case
/// hexadecimal digits: "abc" gives "ef09e0f4895a251d".
std::string compute_content_hash(std::string_view text);

}  // namespace pagora::index
