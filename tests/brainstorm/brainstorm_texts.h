/// The texts the brainstorm prompt ends with, and golden files read whole, for the brainstorm tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace pagora::testing {

// Expected when the concept is anything but an object with members. The base text ends in a
// newline, so the leading one here leaves a blank line between them.
inline const std::string no_information =
    "\nNo information gathered yet. The user just arrived. Give a brief, warm greeting and ask what they'd like to "
    "write about. Keep it short — one or two sentences, ending with a question. Example: \"I'd love to help you plan "
    "your book! What kind of story are you thinking about?\"";
// Follows either concept block; those end without a newline, hence the two here.
inline const std::string reminder =
    "\n\nREMINDER — your response MUST end with a question mark (?) unless you are calling ready_to_create. No "
    "exceptions. Check your response before finishing — does it end with a question?";

inline std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(PAGORA_TEST_FIXTURES) + "/" + name, std::ios::binary);
    // A missing file fails the test but does not stop it: the caller gets an empty string.
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace pagora::testing
