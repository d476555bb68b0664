// SHA-256 and base64 as the page's policy uses them, against the standard's
// own examples, one and two blocks long.
#include <gtest/gtest.h>

#include <string>

#include "bytes/sha256.h"

namespace {

TEST(Sha256, GivesTheStandardsDigests)
{
    struct {
        std::string_view text;
        const char *base64;
    } cases[] = {
        {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
        {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
        // 56 bytes: the length no longer fits the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
    };
    for (const auto &c : cases) {
        auto b = base64_of(sha256(c.text));
        EXPECT_EQ(std::string(b.data(), b.size()), c.base64) << c.text;
    }
    static_assert(base64_of(sha256("abc"))[0] == 'u', "computed when compiled");
}

} // namespace
