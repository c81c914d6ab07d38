// The editor's checks on what a request names, in process: the token, the Host header, and paths
// below the document's folder.

#include "app_test_support.h"

#include <app/editor/access_token.h>
#include <app/editor/folder_paths.h>

#include <gtest/gtest.h>

#include <set>

using apptest::TempFolder;
using namespace nightdust::app::editor;

namespace {

TEST(EditorAccessTest, TokensAreFreshHexAndComparedWhole) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string token = newAccessToken();
        // Thirty-two hex digits carry 16 bytes. The next check admits lowercase digits only, which
        // matters because tokens are compared case-sensitively below.
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        EXPECT_TRUE(seen.insert(token).second) << "a token came twice";
    }
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string given;
        bool matches;
    };
    // Each refused value is a near miss: only the last digit's case differs, only the first digit
    // differs, one digit is missing (31), or one is extra (33). A comparison that stopped at the
    // shorter length would let the last two through.
    for (const Case& c : std::vector<Case>{{token, true},
                                           {"0123456789abcdef0123456789abcdeF", false},
                                           {"1123456789abcdef0123456789abcdef", false},
                                           {token.substr(0, 31), false},
                                           {token + "0", false},
                                           {"", false}})
        EXPECT_EQ(tokenMatches(c.given, token), c.matches) << "'" << c.given << "'";
    // Plain equality would accept this pair, so emptiness has to be refused separately.
    EXPECT_FALSE(tokenMatches("", "")) << "an empty token admits nobody";
}

TEST(EditorAccessTest, OnlyThisServersNamesPassTheHostCheck) {
    struct Case {
        std::string host;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{"127.0.0.1:8765", true},
                                           {"localhost:8765", true},
                                           {"127.0.0.1:876", false},
                                           {"127.0.0.1:87650", false},
                                           {"127.0.0.1", false},
                                           {"localhost", false},
                                           {"evil.example:8765", false},
                                           {"127.0.0.1.evil.example:8765", false},
                                           {"LOCALHOST:8765", false},
                                           {"[::1]:8765", false},
                                           {"", false}})
        EXPECT_EQ(hostHeaderAllowed(c.host, 8765), c.allowed) << "'" << c.host << "'";
}

TEST(EditorAccessTest, PathsMustStayBelowTheFolder) {
    TempFolder outer;
    const std::filesystem::path folder = outer / "scene";
    std::filesystem::create_directories(folder / "masks");
    apptest::writeFile(outer / "secret.png", "x");
    std::filesystem::create_symlink("../secret.png", folder / "link.png");
    std::filesystem::create_symlink("masks", folder / "inner");
    struct Case {
        std::string path;
        bool below;
    };
    for (const Case& c : std::vector<Case>{{"out.png", true},
                                           {"masks/new.png", true},
                                           {"masks/../out.png", true},
                                           {"inner/out.png", true},
                                           {"not/yet/made.png", true},
                                           // Too long for a file: the writer says so; it is not outside.
                                           {std::string(300, 'n') + ".png", true},
                                           {"masks/" + std::string(300, 'n') + "/x.png", true},
                                           {"../secret.png", false},
                                           {"masks/../../secret.png", false},
                                           {(outer / "secret.png").string(), false},
                                           {"link.png", false},
                                           {".", false},
                                           {"masks/..", false},
                                           {"", false},
                                           {std::string("out\0.png", 8), false}})
        EXPECT_EQ(isBelowFolder(folder, c.path), c.below) << "'" << c.path << "'";
}

} // namespace
