#include <gtest/gtest.h>

#include "net/http_client.h"

namespace pagora {
namespace {

TEST(HttpClient, StatusTexts) {
    EXPECT_EQ(status_text(404), "404 Not Found");
    EXPECT_EQ(status_text(418), "418 I'm a teapot");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace pagora
