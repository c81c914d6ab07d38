// `nightdust edit` driven over HTTP as the page and scripts drive it: who may talk to it, the panel,
// edits with the command line's messages, undo and redo, saving beside other programs, the preview's
// pixels against `render`, cancelled previews, paths kept below the document's folder and the render to
// a file.

#include "app_test_support.h"
#include "editor_test_support.h"

#include <program_launcher.h>

#include <app/document/mask_schema.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <thread>

using apptest::connectedSocket;
using apptest::EditorProcess;
using apptest::readFile;
using apptest::runProgram;
using apptest::TempFolder;
using apptest::writeFile;
using nlohmann::json;
using ::testing::HasSubstr;

namespace {

// Runs the command line in the test's folder, so relative names such as "doc.json" resolve there.
// The list is taken by value and --plugins is appended at its end, leaving the subcommand first
// and the caller's own list as it was.
apptest::RunResult cli(std::vector<std::string> args, const TempFolder& folder) {
    args.push_back("--plugins");
    args.push_back(apptest::pluginFolder().string());
    return runProgram(args, folder.path());
}

// The first line the command line printed on stderr: its message.
std::string firstErrorLine(const apptest::RunResult& run) {
    // A run that printed nothing on stderr gives an empty string, because front() on an empty
    // vector is undefined.
    const std::vector<std::string> lines = run.errorLines();
    return lines.empty() ? std::string() : lines.front();
}

// The reference the editor's panel is compared with. The status check is an EXPECT because ASSERT
// macros return void and cannot be used in a function with a result. When the output is not JSON,
// parse throws and the test fails there.
json describeJson(const std::string& scene, const TempFolder& folder) {
    const apptest::RunResult run = cli({"describe", scene, "--json"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

// The panel entry of a key path; null when there is none.
json entryOf(const json& panel, const std::string& key) {
    // Groups and buttons carry a null key, so they do not match a key path. The lookup falls back
    // to null when an entry has no "key" at all.
    for (const json& entry : panel)
        if (entry.value("key", json()) == key)
            return entry;
    // The nullptr converts to a JSON null, which callers test with is_null() to tell that a
    // layer's entries are gone.
    return nullptr;
}

// Fetches a fresh panel on each call, so it shows the document as the editor holds it now, not as
// it is on disk. A key the panel lacks makes entryOf return null, and value() on a null throws a
// type_error, so a misspelt key fails the test instead of comparing as null.
json valueOf(EditorProcess& editor, const std::string& key) {
    return entryOf(editor.panel(), key).value("value", json());
}

void initDocument(const TempFolder& folder, const std::string& name) {
    // ASSERT needs a function returning void and leaves only this helper, so a failed init is
    // recorded but the calling test runs on.
    ASSERT_EQ(cli({"init", name}, folder).status, 0);
}

// The document the editor starts from when its file does not exist: a skybox.
void initSkybox(const TempFolder& folder, const std::string& name) {
    ASSERT_EQ(cli({"init", name, "--sphere"}, folder).status, 0);
}

// Asks for a preview and returns the body whatever the status: PNG bytes on success, the JSON
// error text on a refusal. The two optional outputs are written only when an answer came, so
// callers set their status to 0 first.
std::string preview(EditorProcess& editor, int width, int height, int samples, int* status = nullptr,
                    httplib::Headers* headers = nullptr) {
    const httplib::Result result =
        editor.get("/api/preview.png?width=" + std::to_string(width) + "&height=" + std::to_string(height) +
                   "&samples=" + std::to_string(samples));
    // Without an answer the result holds no response to dereference. ADD_FAILURE records the
    // failure and still lets the function return a string.
    if (!result) {
        ADD_FAILURE() << "no answer to the preview";
        return {};
    }
    if (status)
        *status = result->status;
    if (headers)
        *headers = result->headers;
    return result->body;
}

// The PNG reader takes a path, so the bytes pass through a temporary file. The name is fixed and
// the file is removed afterwards: two decodes at the same time in one folder would overwrite each
// other's input.
apptest::ByteImage decodePng(const std::string& bytes, const TempFolder& folder) {
    const std::filesystem::path file = folder / "decoded.png";
    writeFile(file, bytes);
    apptest::ByteImage image = apptest::readPng8(file);
    std::filesystem::remove(file);
    return image;
}

// --- Access -----------------------------------------------------------------------------------------

struct AccessCase {
    std::string name;
    std::string path;
    // With this and the next flag both false, the request carries no token at all.
    bool tokenInQuery;
    bool tokenInHeader;
    std::string tokenEdit; // "", "wrong", "short"
    std::string host;      // "" : the client's own; "PORT" is replaced by the port
    // The HTTP status expected. For 403 the body is checked as well.
    int status;
};

// Runs a table of requests that differ in where the token travels, how it was altered and which
// Host is named. A new client is built for each case, so a request carries just the token and Host
// that its case describes.
TEST(EditorServerTest, EveryRequestNeedsTheTokenAndThisServersName) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // The token is 32 lowercase hexadecimal digits, 4 bits each, so 128 bits in all.
    // find_first_not_of returns npos when no other character occurs.
    EXPECT_EQ(editor.token().size(), 32u);
    EXPECT_EQ(editor.token().find_first_not_of("0123456789abcdef"), std::string::npos);

    // The unknown path without a token expects 403, not 404: access is decided before routing, so
    // a caller without the token does not learn which paths exist. The Host cases need both an
    // accepted name and the right port, and leaving the port out is refused too.
    const std::vector<AccessCase> cases = {
        {"no token", "/api/state", false, false, "", "", 403},
        {"no token, static file", "/", false, false, "", "", 403},
        {"no token, unknown path", "/nothing", false, false, "", "", 403},
        {"token in the query", "/api/state", true, false, "", "", 200},
        {"token in the header", "/api/state", false, true, "", "", 200},
        {"last digit wrong", "/api/state", false, true, "wrong", "", 403},
        {"first half of the token", "/api/state", true, false, "short", "", 403},
        {"another host name", "/api/state", false, true, "", "attacker.example:PORT", 403},
        {"localhost", "/api/state", false, true, "", "localhost:PORT", 200},
        {"another port", "/api/state", false, true, "", "127.0.0.1:1", 403},
        {"no port", "/api/state", false, true, "", "127.0.0.1", 403},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string token = editor.token();
        // Only the last digit changes, '0' to '1' and anything else to '0', so the altered token
        // is sure to differ while keeping its length and alphabet. A comparison that stopped early
        // would accept it.
        if (c.tokenEdit == "wrong")
            token.back() = token.back() == '0' ? '1' : '0';
        // Keeps the first 16 of 32 digits. A comparison over the shorter of the two lengths would
        // take this prefix for the whole token.
        if (c.tokenEdit == "short")
            token.resize(16);
        httplib::Client client("127.0.0.1", editor.port());
        httplib::Headers headers;
        if (c.tokenInHeader)
            headers.emplace("X-Nightdust-Token", token);
        // An empty host leaves the header to the client library, which fills in the address and
        // port it connects to.
        if (!c.host.empty()) {
            std::string host = c.host;
            if (const std::size_t at = host.find("PORT"); at != std::string::npos)
                host.replace(at, 4, std::to_string(editor.port()));
            headers.emplace("Host", host);
        }
        const std::string path = c.path + (c.tokenInQuery ? "?token=" + token : "");
        const httplib::Result result = client.Get(path.c_str(), headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // A refusal must be JSON with an "error" text, on the static page's path too. value()
        // yields "" when the member is absent, so a missing message fails the match.
        if (c.status == 403) {
            EXPECT_THAT(EditorProcess::json(result).value("error", ""), HasSubstr("refused"));
        }
    }
}

// Checks that the server's own failures, not just those of its routes, answer in a form scripts
// can read. doc.json is not created here, so the editor starts from its default document.
TEST(EditorServerTest, FailuresAnswerInJson) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());

    // With a valid token an unknown path is a 404, whereas the same kind of request without one is
    // a 403.
    const httplib::Result unknown = editor.get("/api/nothing");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_TRUE(EditorProcess::json(unknown).contains("error"));

    // 1,100,000 bytes is somewhat above 1 MiB (1,048,576). The body is blank, hence not JSON
    // either, so expecting 413 rather than 400 shows that the size is judged before the content.
    const httplib::Result large =
        editor.client().Post("/api/set", std::string(1100000, ' '), "application/json");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);

    // Every route that reads a body refuses one that is not a JSON object alike.
    for (const std::string path : {"/api/set", "/api/press", "/api/save", "/api/render"}) {
        // The first body is not JSON. The other two are valid JSON of the wrong kind, an array and
        // a string. The three must give the same message, so a route that reads members straight
        // from the parsed value would fail here.
        for (const std::string& body : {std::string("{"), std::string("[1, 2]"), std::string("\"text\"")}) {
            const httplib::Result result = editor.client().Post(path, body, "application/json");
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 400) << path << " " << body;
            EXPECT_EQ(EditorProcess::json(result).value("error", ""),
                      "the request body must be a JSON object")
                << path << " " << body;
        }
    }
}

// Requests the routes cannot make sense of are told what is wrong with them: a POST without a body (no
// Content-Length: refused from its head, before any route), a key
// holding a NUL (shown whole, escaped, not cut at the NUL).
TEST(EditorServerTest, MalformedRequestsAreToldWhatIsWrong) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());

    // Written on a raw socket because the HTTP client would add a Content-Length by itself, and
    // its absence is what is being tested.
    const int fd = connectedSocket(editor.port());
    ASSERT_GE(fd, 0);
    // The token and Host are valid, so the request gets past the access check and is refused for
    // its missing length. "Connection: close" asks the server to end the connection after its
    // answer.
    const std::string request = "POST /api/set HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(editor.port()) +
                                "\r\nX-Nightdust-Token: " + editor.token() + "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it, SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const std::string answer = apptest::answerOn(fd);
    ::close(fd);
    // The spaces around 400 tie the match to the status line, so that a number such as 1400
    // elsewhere does not satisfy it.
    EXPECT_NE(answer.find(" 400 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("a POST needs a body with its Content-Length"), std::string::npos) << answer;

    const httplib::Result nul = editor.client().Post(
        "/api/set", std::string("{\"key\": \"layers.0.dens\\u0000ity\", \"value\": 1}"), "application/json");
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->status, 400);
    EXPECT_EQ(EditorProcess::json(nul).value("error", ""),
              "key \"layers.0.dens\\x00ity\": no key holds a control character");
}

// A value is refused for a control character as a key is: a NUL would store "2\0garbage" as 2.
TEST(EditorServerTest, ValuesHoldingAControlCharacterAreRefused) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // The value and version before the refused edits. Both are compared at the end to show that
    // none of the edits went in part way.
    const json density = valueOf(editor, "layers.0.density");
    const json version = editor.state()["version"];
    // The first value passes its length, 9 (one digit, the NUL and seven letters), because
    // building a string from the bare literal would stop at the NUL. In "stars\x07.png" the escape
    // ends at the dot, which is not a hexadecimal digit. The messages write layers[0] where the
    // request's key writes layers.0.
    const struct {
        const char* key;
        json value;
        const char* error;
    } cases[] = {
        {"layers.0.density", std::string("2\0garbage", 9),
         "layers[0].density: \"2\\x00garbage\": no value holds a control character"},
        {"layers.0.mode", std::string("nebula\x07"),
         "layers[0].mode: \"nebula\\x07\": no value holds a control character"},
        {"layers.0.mask",
         {{"shader", "image"}, {"file", "masks/stars\x07.png"}},
         "layers[0].mask.file: \"masks/stars\\x07.png\": no value holds a control character"},
    };
    for (const auto& c : cases) {
        const httplib::Result result = editor.set(c.key, c.value);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << c.key;
        EXPECT_THAT(EditorProcess::json(result).value("error", ""), HasSubstr(c.error));
    }
    EXPECT_EQ(valueOf(editor, "layers.0.density"), density);
    EXPECT_EQ(editor.state()["version"], version);
}

TEST(EditorServerTest, ThePageIsServedWithTheSessionsToken) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // The page is compared with the source tree's files, so an edited file must also reach the
    // program under test before this passes.
    const std::filesystem::path web = std::filesystem::path(NIGHTDUST_SOURCE_DIR) / "app/editor/web";
    const httplib::Result index = editor.get("/");
    ASSERT_TRUE(index);
    // When the source tree holds no index.html, the editor must answer 404 for the page, and the
    // remaining checks have nothing to compare with.
    if (!std::filesystem::exists(web / "index.html")) {
        EXPECT_EQ(index->status, 404);
        return;
    }
    EXPECT_EQ(index->status, 200);
    EXPECT_THAT(index->get_header_value("Content-Type"), HasSubstr("text/html"));
    // The served page must no longer hold the placeholder. That alone would pass if the
    // placeholder were replaced by nothing, so the source is read further down and, if it had one,
    // the token itself is looked for.
    EXPECT_THAT(index->body, ::testing::Not(HasSubstr("{{token}}")));
    // Only its own files run, and no other page may frame it (the browser tests run it under this policy).
    EXPECT_THAT(index->get_header_value("Content-Security-Policy"), HasSubstr("default-src 'self'"));
    EXPECT_THAT(index->get_header_value("Content-Security-Policy"), HasSubstr("frame-ancestors 'none'"));
    EXPECT_EQ(index->get_header_value("X-Frame-Options"), "DENY");
    const std::string source = readFile(web / "index.html");
    if (source.find("{{token}}") != std::string::npos) {
        EXPECT_THAT(index->body, HasSubstr(editor.token()));
    }
    // Every other file of the folder, byte for byte.
    for (const auto& entry : std::filesystem::directory_iterator(web)) {
        // HTML files are skipped because the served text can differ from the source where the
        // token is filled in. Files whose name starts with a dot are not requested either.
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.ends_with(".html") || name.starts_with("."))
            continue;
        const httplib::Result file = editor.get("/" + name);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->status, 200) << name;
        EXPECT_EQ(file->body, readFile(entry.path())) << name;
    }
}

// --- The panel ----------------------------------------------------------------------------------------

TEST(EditorServerTest, ThePanelIsWhatDescribeJsonGives) {
    TempFolder folder;
    // A new instance, and a document of three layers, the second a single star.
    initDocument(folder, "three.json");
    // Two presses on top of the layer init gives make three. Setting layers.1.mode then gives the
    // middle layer a different mode, so the comparison covers layers whose modes differ.
    ASSERT_EQ(cli({"press", "three.json", "add-layer"}, folder).status, 0);
    ASSERT_EQ(cli({"press", "three.json", "add-layer"}, folder).status, 0);
    ASSERT_EQ(cli({"set", "three.json", "layers.1.mode=single_star"}, folder).status, 0);
    initSkybox(folder, "new.json");
    for (const std::string scene : {"missing.json", "three.json"}) {
        SCOPED_TRACE(scene);
        EditorProcess editor(folder.path(), scene);
        ASSERT_TRUE(editor.started());
        // missing.json is not on disk, so describe has nothing to read under that name. new.json,
        // made by init --sphere, stands for the document the editor starts from.
        EXPECT_EQ(editor.panel(), describeJson(scene == "missing.json" ? "new.json" : scene, folder));
    }
}

// A nested Nightdust mask's panel is the one describe --json gives of a document holding its scene, each
// key led by the mask's path, at any depth; a path to anything else is refused with what it names.
TEST(EditorServerTest, ANestedMasksPanelIsWhatDescribeJsonGivesOfItsScene) {
    TempFolder folder;
    // Builds two levels of nesting from the inside out: the inner scene becomes the mask of the
    // outer scene's first layer, and the outer scene becomes the mask of region.json's first
    // layer. The shader member is what marks a scene as a nested mask.
    const json inner = json::parse(R"({"layers": [{"mode": "dust", "brightness": 0.5,
                                                   "mask": {"shader": "noise", "octaves": 3}}]})");
    json outer = json::parse(R"({"grade_gamma": 0.8, "layers": [{"mode": "nebula"}, {"density": 2.0}]})");
    outer["layers"][0]["mask"] = inner;
    outer["layers"][0]["mask"]["shader"] = "nightdust";
    writeFile(folder.path() / "outer.json", outer.dump());
    initDocument(folder, "region.json");
    json mask = outer;
    mask["shader"] = "nightdust";
    ASSERT_EQ(cli({"set", "region.json", "layers.0.mask=" + mask.dump()}, folder).status, 0);
    // What each nested scene saves as, every key written, is what describe is given.
    const json saved = json::parse(readFile(folder.path() / "region.json"));
    // Both scenes are copied out before either shader is erased. A scene document has no shader
    // member, so it is dropped from the top of each copy. The deepest scene's shader stays inside
    // middle, where it still marks a mask.
    json middle = saved["layers"][0]["mask"];
    json deepest = middle["layers"][0]["mask"];
    middle.erase("shader");
    deepest.erase("shader");
    writeFile(folder.path() / "middle.json", middle.dump());
    writeFile(folder.path() / "deepest.json", deepest.dump());

    EditorProcess editor(folder.path(), "region.json");
    ASSERT_TRUE(editor.started());
    // Puts the mask's path before the string keys: "grade_gamma" becomes
    // "layers.0.mask.grade_gamma". Null keys, those of groups and buttons, stay null. The panel is
    // taken by value, so the caller's copy is not changed.
    const auto prefixed = [](json panel, const std::string& path) {
        for (json& entry : panel)
            if (entry["key"].is_string())
                entry["key"] = path + "." + entry["key"].get<std::string>();
        return panel;
    };
    EXPECT_EQ(EditorProcess::json(editor.get("/api/panel?mask=layers.0.mask")),
              prefixed(describeJson("middle.json", folder), "layers.0.mask"));
    EXPECT_EQ(EditorProcess::json(editor.get("/api/panel?mask=layers.0.mask.layers.0.mask")),
              prefixed(describeJson("deepest.json", folder), "layers.0.mask.layers.0.mask"));
    // Its keys are the ones set takes.
    ASSERT_EQ(editor.set("layers.0.mask.layers.0.mask.layers.0.brightness", "25%")->status, 200);
    EXPECT_EQ(entryOf(EditorProcess::json(editor.get("/api/panel?mask=layers.0.mask.layers.0.mask")),
                      "layers.0.mask.layers.0.mask.layers.0.brightness")["value"],
              0.25);

    // The first path leads to a mask, but one with the noise shader. The second leads to a layer.
    // The third names an index beyond the layers and the last has a step that is not an index. The
    // first two exist and are of the wrong kind, the others lead nowhere, hence the two messages.
    for (const auto& [path, message] : std::vector<std::pair<std::string, std::string>>{
             {"layers.0.mask.layers.0.mask.layers.0.mask", "is not a nested Nightdust mask"},
             {"layers.0", "is not a nested Nightdust mask"},
             {"layers.7.mask", "leads to no mask of the document"},
             {"layers.0.mask.layers.x.mask", "leads to no mask of the document"},
         }) {
        SCOPED_TRACE(path);
        const httplib::Result answer = editor.get("/api/panel?mask=" + path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        EXPECT_THAT(EditorProcess::json(answer).value("error", ""), HasSubstr(message));
    }
    // The mask path is valid here, so the refusal comes from the extra parameter: an unexpected
    // one is an error, not ignored.
    EXPECT_EQ(editor.get("/api/panel?mask=layers.0.mask&depth=1")->status, 400);
}

// The page learns the mask kinds and the engine presets from the program: the schema documents are read
// with, and the presets render --preset takes.
TEST(EditorServerTest, TheMaskSchemaAndThePresetsAreTheProgramsOwn) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "scene.json");
    ASSERT_TRUE(editor.started());
    // maskSchemaJson() is called in the test program itself, so the page's copy is held to the
    // same function and not to a list written out in the test.
    EXPECT_EQ(EditorProcess::json(editor.get("/api/mask-schema")), nightdust::app::maskSchemaJson());
    const json presets = EditorProcess::json(editor.get("/api/presets"));
    ASSERT_EQ(presets.size(), 4u);
    for (const json& preset : presets) {
        SCOPED_TRACE(preset.dump());
        const std::string name = preset["name"];
        const std::string extension = preset["extension"];
        EXPECT_FALSE(preset["writes"].get<std::string>().empty());
        EXPECT_FALSE(preset["import"].get<std::string>().empty());
        // Feeds the listed name and extension back to the command line, so a preset that render
        // does not know, or an extension that does not suit it, fails. One sample and a tiny image
        // keep the four runs short. No scene is named.
        std::vector<std::string> args{"render",    "-o", name + extension, "--preset", name,
                                      "--samples", "1",  "--quiet"};
        // A cube is sized by its face, the other projections by width and height, so the size
        // options follow the preset's own projection member.
        for (const char* size : preset["projection"] == "cube"
                                    ? std::vector<const char*>{"--face-size", "2"}
                                    : std::vector<const char*>{"--width", "4", "--height", "2"})
            args.push_back(size);
        EXPECT_EQ(cli(args, folder).status, 0) << "render --preset " << name << " -o " << name << extension;
    }
}

TEST(EditorServerTest, PanelEntriesNameTheirKeysUnitsLimitsAndChoices) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    ASSERT_EQ(cli({"press", "doc.json", "add-layer"}, folder).status, 0);
    const json panel = describeJson("doc.json", folder);

    // layers.1 exists only because of the add-layer press above, so a null here would mean that
    // the new layer has no panel entries.
    const json density = entryOf(panel, "layers.1.density");
    ASSERT_FALSE(density.is_null());
    EXPECT_EQ(density["unit"], "percent");
    EXPECT_TRUE(density["min"].is_number());
    EXPECT_TRUE(density["slider_max"].is_number());
    EXPECT_TRUE(density["step"].is_number());
    EXPECT_EQ(entryOf(panel, "layers.0.rotate")["unit"], "degrees");
    // A plain number has no unit, shown as null and not as an empty string.
    EXPECT_EQ(entryOf(panel, "grade_gamma")["unit"], nullptr);

    const json mode = entryOf(panel, "layers.0.mode");
    ASSERT_TRUE(mode["choices"].is_array());
    // Compares the whole object, so a member added to the choices, or a changed type, fails here.
    // The value is the number and the name is the word that set takes.
    EXPECT_EQ(mode["choices"][0], (json{{"value", 0}, {"name", "star_field"}, {"label", "Star Field"}}));
    EXPECT_EQ(mode["choices"][1]["name"], "single_star");

    std::vector<std::string> buttons;
    // Collects the buttons' names and checks on the way that entries without a value, groups and
    // buttons, have a null key. The names are compared without regard to order, since the test is
    // about which buttons there are.
    for (const json& entry : panel) {
        if (entry["data_type_name"] == "button")
            buttons.push_back(entry["button"]);
        if (entry["data_type_name"] == "group" || entry["data_type_name"] == "button") {
            EXPECT_EQ(entry["key"], nullptr) << entry.dump();
        }
    }
    EXPECT_THAT(buttons, ::testing::UnorderedElementsAre("about", "add-layer", "remove-layer"));
    EXPECT_EQ(entryOf(panel, "layers.0.mask")["value"], nullptr);
}

// --- Editing ------------------------------------------------------------------------------------------

TEST(EditorServerTest, SetAndSaveWriteWhatSetWrites) {
    TempFolder folder;
    initDocument(folder, "edited.json");
    initDocument(folder, "by_set.json");
    EditorProcess editor(folder.path(), "edited.json");
    ASSERT_TRUE(editor.started());

    // The page's values: strings as the command line's VALUE, anything else as JSON.
    const std::vector<std::pair<std::string, json>> edits = {
        {"layers.0.density", "350%"},
        {"layers.0.hue_shift", "90deg"},
        {"grade_gamma", 0.9},
        {"layers.0.color", json::array({1, 0.8, 0.6})},
        {"sky_sphere", true},
        {"layers.0.mask", {{"shader", "noise"}, {"seed", 3}}},
        {"layers.0.mask.octaves", 7},
        {"layers.0.mask.type", "ridged"},
        {"layers.0.mask",
         {{"shader", "nightdust"}, {"layers", json::array({json::object(), json::object()})}}},
        {"layers.0.mask.layers.1.density", "350%"},
        {"layers.0.mask.grade_gamma", 0.8},
        {"layers.0.flare_type", "single"},
        {"render_settings.engine", 7},
    };
    std::vector<std::string> assignments{"set", "by_set.json"};
    // Each accepted edit raises the version by one, so the loop expects ++version: starting from
    // 1, the first edit answers 2.
    std::uint64_t version = editor.state()["version"];
    for (const auto& [key, value] : edits) {
        const httplib::Result result = editor.set(key, value);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200) << key << ": " << result->body;
        const json answer = EditorProcess::json(result);
        EXPECT_EQ(answer["version"], ++version);
        // A string goes to the command line bare and anything else as JSON text, for instance
        // layers.0.density=350% and layers.0.color=[1,0.8,0.6]. Quoting the strings would give the
        // two sides different input.
        assignments.push_back(key + "=" + (value.is_string() ? value.get<std::string>() : value.dump()));
    }
    ASSERT_EQ(cli(assignments, folder).status, 0);

    json state = editor.state();
    EXPECT_TRUE(state["dirty"]);
    EXPECT_EQ(state["scene"], "edited.json");
    const httplib::Result saved = editor.post("/api/save", json::object());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    // Text is compared, not parsed values, so the order of members and the formatting of numbers
    // must agree as well.
    EXPECT_EQ(readFile(folder / "edited.json"), readFile(folder / "by_set.json"));
    state = editor.state();
    EXPECT_FALSE(state["dirty"]);
    EXPECT_FALSE(state["changed_on_disk"]);
}

TEST(EditorServerTest, SetWarnsAsTheCommandLineDoes) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // The number 350, unlike the text "350%", is taken as it stands. It is accepted with status
    // 200 and draws a warning.
    const httplib::Result result = editor.set("layers.0.density", 350);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    initDocument(folder, "copy.json");
    const apptest::RunResult warned = cli({"set", "copy.json", "layers.0.density=350"}, folder);
    ASSERT_EQ(warned.status, 0);
    const json warnings = EditorProcess::json(result)["warnings"];
    ASSERT_EQ(warnings.size(), 1u);
    std::string expected = firstErrorLine(warned);
    // rfind with position 0 looks only at the start, so this tests for the prefix. The prefix is 9
    // characters long and the substr(9) below removes it, since the HTTP answer lists warnings
    // without it.
    ASSERT_EQ(expected.rfind("warning: ", 0), 0u) << expected;
    expected = expected.substr(9);
    // The messages name the document each was given.
    const std::size_t at = expected.find("copy.json");
    if (at != std::string::npos)
        expected.replace(at, 9, "doc.json");
    EXPECT_EQ(warnings[0], expected);
}

// A string value is sent to both sides as command line text. Any other value is sent as JSON over
// HTTP and as its JSON text to the command line.
struct RefusedSet {
    std::string key;
    json value;
};

TEST(EditorServerTest, ARefusedSetGivesTheCommandLinesMessageAndChangesNothing) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    const std::string before = readFile(folder / "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    const json panelBefore = editor.panel();

    // The refusals have different grounds: values out of range or not readable, a layer that does
    // not exist, misspelt or incomplete keys, an unknown mode by name and by number, the wrong
    // unit, the wrong shape, an unknown shader, broken JSON text, and mask members while the layer
    // has no mask.
    const std::vector<RefusedSet> cases = {
        {"layers.0.density", "-5"},
        {"layers.0.density", -5},
        {"layers.0.density", "lots"},
        {"layers.3.density", 1},
        {"densty", 1},
        {"density", 1},
        {"layers.0.mode", "single_sta"},
        {"layers.0.mode", 7},
        {"layers.0.hue_shift", "90%"},
        {"grade_gamma", json::array({1, 2})},
        {"layers.0.mask", {{"shader", "cloud"}}},
        {"layers.0.color", "[1, 0.5"},
        {"layers.0.mask.scale", 3},
        {"layers.0.mask.layers.0.glow", 50},
    };
    for (const RefusedSet& c : cases) {
        const std::string text = c.value.is_string() ? c.value.get<std::string>() : c.value.dump();
        SCOPED_TRACE(c.key + "=" + text);
        const httplib::Result result = editor.set(c.key, c.value);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
        // The command runs on the very file the editor has open. That is harmless only as long as
        // it refuses too, and the comparison with the earlier text after the loop confirms it.
        const apptest::RunResult run = cli({"set", "doc.json", c.key + "=" + text}, folder);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(EditorProcess::json(result).value("error", ""), firstErrorLine(run));
    }
    EXPECT_EQ(readFile(folder / "doc.json"), before);
    const json state = editor.state();
    // An editor starts at version 1, so a refused edit takes no number.
    EXPECT_EQ(state["version"], 1);
    EXPECT_FALSE(state["dirty"]);
    EXPECT_EQ(editor.panel(), panelBefore);
}

TEST(EditorServerTest, ButtonsAddAndRemoveLayersAsPressDoes) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    initDocument(folder, "pressed.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());

    const auto press = [&editor](const std::string& button) {
        return editor.post("/api/press", {{"button", button}});
    };
    httplib::Result result = press("add-layer");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(EditorProcess::json(result)["version"], 2);
    ASSERT_EQ(cli({"press", "pressed.json", "add-layer"}, folder).status, 0);
    // The editor's unsaved document is compared with a twin file on which the command line pressed
    // the same button. Both name the button in the same way.
    EXPECT_EQ(editor.panel(), describeJson("pressed.json", folder));
    EXPECT_FALSE(entryOf(editor.panel(), "layers.1.density").is_null());

    result = press("remove-layer");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    EXPECT_TRUE(entryOf(editor.panel(), "layers.1.density").is_null());
    // Nothing has been saved, so doc.json on disk still has its original layer. Adding and then
    // removing a layer must lead back to the same panel.
    EXPECT_EQ(editor.panel(), describeJson("doc.json", folder));

    // Without an extra layer remove-layer is disabled: the command line's message.
    result = press("remove-layer");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    const apptest::RunResult refused = cli({"press", "doc.json", "remove-layer"}, folder);
    EXPECT_EQ(EditorProcess::json(result)["error"], firstErrorLine(refused));

    // About shows the module's text and changes nothing.
    result = press("about");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    const apptest::RunResult about = cli({"press", "doc.json", "about"}, folder);
    const json answer = EditorProcess::json(result);
    EXPECT_FALSE(answer["message"].get<std::string>().empty());
    // The command line ends the text with a newline that the JSON answer does not carry.
    EXPECT_EQ(answer["message"].get<std::string>() + "\n", about.out);
    // The editor started at 1, add-layer made 2 and remove-layer 3. The refused press and about
    // add nothing to that.
    EXPECT_EQ(answer["version"], 3);

    result = press("self-destruct");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
}

TEST(EditorServerTest, UndoAndRedoWalkTheHistory) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    const json original = valueOf(editor, "grade_gamma");

    ASSERT_EQ(editor.set("grade_gamma", 0.5)->status, 200);
    ASSERT_EQ(editor.set("grade_gamma", 0.7)->status, 200);
    const auto step = [&editor](const std::string& which) {
        return editor.post("/api/" + which, json::object());
    };

    // One undo or redo and what must hold after it. A refused step, status 409, lists the values
    // of the row before it, because it must change nothing.
    struct Step {
        std::string which;
        int status;
        json gamma;
        bool canUndo;
        bool canRedo;
    };
    // The two edits leave original, 0.5, 0.7. Two undos reach the start and a third is refused;
    // two redos reach 0.7 and a third is refused. The last undo is there so that 0.7 can be
    // redone, otherwise the edit after the loop would have nothing to drop.
    const std::vector<Step> steps = {
        {"undo", 200, 0.5, true, true},       {"undo", 200, original, false, true},
        {"undo", 409, original, false, true}, {"redo", 200, 0.5, true, true},
        {"redo", 200, 0.7, true, false},      {"redo", 409, 0.7, true, false},
        {"undo", 200, 0.5, true, true},
    };
    std::uint64_t version = editor.state()["version"];
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(std::to_string(i) + ": " + s.which);
        const httplib::Result result = step(s.which);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, s.status);
        if (s.status == 200) {
            // Undo and redo take new version numbers and do not return to old ones. From 3 after
            // the two edits, the five accepted steps give 4, 5, 6, 7 and 8, so a version number is
            // not used twice for different contents.
            EXPECT_EQ(EditorProcess::json(result)["version"], ++version);
        }
        EXPECT_EQ(valueOf(editor, "grade_gamma"), s.gamma);
        const json state = editor.state();
        EXPECT_EQ(state["can_undo"], s.canUndo);
        EXPECT_EQ(state["can_redo"], s.canRedo);
        EXPECT_EQ(state["version"], version);
    }
    // A new edit drops what could be redone.
    ASSERT_EQ(editor.set("grade_gamma", 0.6)->status, 200);
    EXPECT_FALSE(editor.state()["can_redo"]);
    EXPECT_EQ(step("redo")->status, 409);
}

// A gesture's values (not final) up to its final one are one undo step; anything else in between ends
// the gesture, and so does a final value that is refused.
TEST(EditorServerTest, AGestureIsOneUndoStep) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    const json original = valueOf(editor, "grade_gamma");
    // Returns -1 when no answer came. The loop below ignores the status on purpose, since one case
    // sends a value that must be refused, and judges by the undo steps left behind.
    const auto set = [&editor](const std::string& key, const json& value, bool final) {
        const httplib::Result result =
            editor.post("/api/set", {{"key", key}, {"value", value}, {"final", final}});
        return result ? result->status : -1;
    };
    struct Case {
        std::string name;
        // The key "undo" stands for an undo request in the middle of the edits. Its value and flag
        // are not used.
        std::vector<std::tuple<std::string, json, bool>> edits;
        // What grade_gamma must be after each undo in turn. The length of the list is the number
        // of undo steps the edits should have made.
        std::vector<json> afterEachUndo; // grade_gamma
    };
    // In the refused case, 0.6 opens a gesture and -1 is refused but closes it, so 0.8 starts a
    // second step: undo gives 0.6, then the original. In the last case the undo takes back 0.6,
    // and the later 0.7 and 0.8 form one step on top of 0.5.
    const std::vector<Case> cases = {
        {"a drag",
         {{"grade_gamma", 0.6, false}, {"grade_gamma", 0.7, false}, {"grade_gamma", 0.8, true}},
         {original}},
        {"a typed value, then a drag",
         {{"grade_gamma", 0.5, true}, {"grade_gamma", 0.6, false}, {"grade_gamma", 0.8, true}},
         {0.5, original}},
        {"two drags one after the other",
         {{"grade_gamma", 0.6, false},
          {"grade_gamma", 0.7, true},
          {"grade_gamma", 0.8, false},
          {"grade_gamma", 0.9, true}},
         {0.7, original}},
        {"a drag without its final value, then another key",
         {{"grade_gamma", 0.6, false}, {"grade_gamma", 0.7, false}, {"layers.0.density", 2.0, true}},
         {0.7, original}},
        {"a drag whose final value is refused",
         {{"grade_gamma", 0.6, false}, {"grade_gamma", -1, true}, {"grade_gamma", 0.8, false}},
         {0.6, original}},
        {"an undo in the middle of a drag",
         {{"grade_gamma", 0.5, true},
          {"grade_gamma", 0.6, false},
          {"undo", nullptr, true},
          {"grade_gamma", 0.7, false},
          {"grade_gamma", 0.8, true}},
         {0.5, original}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reload brings back the file's document, so a case does not start from values the case
        // before it left.
        ASSERT_EQ(editor.post("/api/reload", json::object())->status, 200);
        for (const auto& [key, value, final] : c.edits) {
            if (key == "undo")
                ASSERT_EQ(editor.post("/api/undo", json::object())->status, 200);
            else
                set(key, value, final);
        }
        for (const json& gamma : c.afterEachUndo) {
            ASSERT_EQ(editor.post("/api/undo", json::object())->status, 200);
            EXPECT_EQ(valueOf(editor, "grade_gamma"), gamma);
        }
        // Back where the case began: the reload before it.
        EXPECT_FALSE(editor.state()["dirty"]);
    }
    const httplib::Result refused =
        editor.post("/api/set", {{"key", "grade_gamma"}, {"value", 0.5}, {"final", "yes"}});
    // The flag must be a JSON boolean. The text "yes" is refused with a message naming the member,
    // instead of being taken as true or false.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_THAT(EditorProcess::json(refused).value("error", ""), HasSubstr("final"));
}

TEST(EditorServerTest, FiftyStepsCanBeUndone) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // Sixty edits give 1.01 up to 1.60. Fifty undos take back edits 60 to 11, which leaves the
    // tenth, 1.0 + 10 / 100.0 = 1.1. An editor that kept fewer steps would answer 409 before the
    // loop ends.
    for (int i = 1; i <= 60; ++i)
        ASSERT_EQ(editor.set("grade_gamma", 1.0 + i / 100.0)->status, 200);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(editor.post("/api/undo", json::object())->status, 200) << i;
    EXPECT_EQ(valueOf(editor, "grade_gamma"), 1.1);
}

// --- Saving beside other programs --------------------------------------------------------------------

TEST(EditorServerTest, AChangeOnDiskIsNotOverwrittenUnlessForced) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // An unsaved edit, so that the document in the editor and the file can go separate ways.
    ASSERT_EQ(editor.set("layers.0.density", 2)->status, 200);

    // The editor holds no lock between saves: set in another terminal works.
    ASSERT_EQ(cli({"set", "doc.json", "grade_gamma=2", "--lock-wait", "5"}, folder).status, 0);
    const std::string bySet = readFile(folder / "doc.json");
    // The change is noticed when the state is asked for, without a save having been tried.
    EXPECT_TRUE(editor.state()["changed_on_disk"]);

    httplib::Result result = editor.post("/api/save", json::object());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 409);
    EXPECT_THAT(EditorProcess::json(result).value("error", ""), HasSubstr("changed on disk"));
    // The refused save must leave the other program's text as it was, byte for byte.
    EXPECT_EQ(readFile(folder / "doc.json"), bySet);

    // Force writes the editor's whole document and merges nothing: the density of 2 set here
    // arrives, and the other program's grade_gamma of 2 goes back to the editor's 1.0.
    result = editor.post("/api/save", {{"force", true}});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    const json saved = json::parse(readFile(folder / "doc.json"));
    EXPECT_EQ(saved["layers"][0]["density"], 2);
    EXPECT_EQ(saved["grade_gamma"], 1.0);
    json state = editor.state();
    EXPECT_FALSE(state["changed_on_disk"]);
    EXPECT_FALSE(state["dirty"]);

    // Reload takes what another program wrote, as a new version.
    ASSERT_EQ(cli({"set", "doc.json", "grade_gamma=3"}, folder).status, 0);
    const std::uint64_t version = state["version"];
    result = editor.post("/api/reload", json::object());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    state = editor.state();
    // Taking the file's contents counts as a change of the document, so the version rises by one
    // and does not start over.
    EXPECT_EQ(state["version"], version + 1);
    EXPECT_FALSE(state["changed_on_disk"]);
    EXPECT_FALSE(state["dirty"]);
    EXPECT_EQ(valueOf(editor, "grade_gamma"), 3.0);
    // The density is still 2 because the forced save had put it in the file before the other
    // program changed grade_gamma.
    EXPECT_EQ(valueOf(editor, "layers.0.density"), 2.0);
}

TEST(EditorServerTest, ASceneThatDoesNotExistIsCreatedOnTheFirstSave) {
    TempFolder folder;
    initSkybox(folder, "by_init.json");
    EditorProcess editor(folder.path(), "new.json");
    ASSERT_TRUE(editor.started());
    json state = editor.state();
    // The default document is neither on disk nor dirty: opening alone creates no file, and there
    // are no edits to lose.
    EXPECT_FALSE(state["exists"]);
    EXPECT_FALSE(state["dirty"]);
    EXPECT_FALSE(std::filesystem::exists(folder / "new.json"));

    const httplib::Result result = editor.post("/api/save", json::object());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    // The first save, without any edit, writes the same bytes as init --sphere, so the editor's
    // starting document and the command's cannot drift apart unnoticed.
    EXPECT_EQ(readFile(folder / "new.json"), readFile(folder / "by_init.json"));
    state = editor.state();
    EXPECT_TRUE(state["exists"]);
    EXPECT_FALSE(state["changed_on_disk"]);
}

// --- The preview --------------------------------------------------------------------------------------

TEST(EditorServerTest, ThePreviewHasTheRendersPixels) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // Unsaved edits show: the preview renders the document as it is in the editor.
    ASSERT_EQ(editor.set("layers.0.density", "350%")->status, 200);
    ASSERT_EQ(editor.set("layers.0.glow", 0.6)->status, 200);

    struct Size {
        int width, height, samples;
    };
    // Two sizes with different sample counts, 4 and 1, the second with an odd width.
    for (const Size size : {Size{96, 48, 4}, Size{37, 20, 1}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        int status = 0;
        httplib::Headers headers;
        const std::string png = preview(editor, size.width, size.height, size.samples, &status, &headers);
        ASSERT_EQ(status, 200) << png;
        EXPECT_EQ(headers.find("Content-Type")->second, "image/png");
        // Version 1 at the start and two edits make 3. The second round expects 3 again although a
        // save lies between, so saving does not raise the version.
        EXPECT_EQ(headers.find("X-Document-Version")->second, "3");
        EXPECT_NE(headers.find("X-Render-Milliseconds"), headers.end());

        // render reads the file, so the unsaved edits must be written first. The preview was taken
        // before that, which shows in the first round that it did not depend on the file.
        ASSERT_EQ(editor.post("/api/save", json::object())->status, 200);
        const apptest::RunResult run =
            cli({"render", "doc.json", "-o", "render.png", "--width", std::to_string(size.width), "--height",
                 std::to_string(size.height), "--samples", std::to_string(size.samples), "--quiet"},
                folder);
        ASSERT_EQ(run.status, 0) << run.err;
        const apptest::ByteImage shown = decodePng(png, folder);
        const apptest::ByteImage rendered = apptest::readPng8(folder / "render.png");
        EXPECT_EQ(shown.width, size.width);
        EXPECT_EQ(shown.height, size.height);
        // Decoded pixels are compared, not PNG bytes, so the two encodings may differ in
        // compression or extra chunks.
        EXPECT_TRUE(shown.rgb == rendered.rgb) << "the preview's pixels differ from render's";
    }
}

TEST(EditorServerTest, PreviewSizesAndSamplesAreChecked) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // 4097 is one above the 4096 that other tests here ask for. 2 is not a square number; 81 is (9
    // x 9) and is refused all the same, so being a square is not enough. Signs, fractions, words
    // and a flag that is not understood are errors too, not rounded or ignored.
    for (const std::string query :
         {"width=0&height=8&samples=1", "width=4097&height=8&samples=1", "width=8&height=abc&samples=1",
          "width=8&height=8&samples=2", "width=8&height=8&samples=81", "width=8&height=8&samples=0",
          "width=-8&height=8&samples=1", "width=8.5&height=8&samples=1",
          "width=8&height=8&samples=1&first=yes"}) {
        const httplib::Result result = editor.get("/api/preview.png?" + query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << query;
        EXPECT_TRUE(EditorProcess::json(result).contains("error"));
    }
}

// The 360° view's image is `render --projection camera` of the document as it is in the editor, and its
// pixels are `sample --direction` through their centres (to the PNG's 8 bits), on a flat document too
// (seen as cube faces see it).
TEST(EditorServerTest, TheViewIsWhatTheCameraSees) {
    TempFolder folder;
    initDocument(folder, "doc.json");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    ASSERT_EQ(editor.set("layers.0.density", "350%")->status, 200);
    ASSERT_EQ(editor.set("layers.0.glow", 0.6)->status, 200);
    ASSERT_EQ(editor.post("/api/save", json::object())->status, 200);

    // Both sizes are odd so that one pixel lies exactly in the middle: for (16, 10), 2 * 16.5 / 33
    // - 1 and 1 - 2 * 10.5 / 21 are both 0, and its direction is the camera's forward direction
    // itself. One sample per pixel means the colour is that of the pixel's centre.
    const int width = 33, height = 21;
    const httplib::Result result =
        editor.get("/api/view.png?yaw=-40&pitch=25&fov=70&width=33&height=21&samples=1");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(result->get_header_value("X-Document-Version"), "3");
    const apptest::ByteImage view = decodePng(result->body, folder);
    ASSERT_EQ(view.width, width);
    ASSERT_EQ(view.height, height);

    const apptest::RunResult render =
        cli({"render", "doc.json", "--projection", "camera", "--yaw", "-40", "--pitch", "25", "--fov", "70",
             "--width", "33", "--height", "21", "--samples", "1", "-o", "view.png", "--quiet"},
            folder);
    ASSERT_EQ(render.status, 0) << render.err;
    EXPECT_TRUE(view.rgb == apptest::readPng8(folder / "view.png").rgb) << "the view differs from render's";

    // The directions by docs/exports.md's camera: forward, right and up from yaw and pitch.
    constexpr double PI = 3.141592653589793;
    // The field of view is the vertical one: half is tan(35 degrees), about 0.700, for 70 degrees.
    // With yaw and pitch 0, forward is (0, 0, -1), right is (1, 0, 0) and up, the cross product of
    // right and forward, is (0, 1, 0).
    const double a = -40 * PI / 180, e = 25 * PI / 180, half = std::tan(70 * PI / 360);
    const double f[3] = {std::sin(a) * std::cos(e), std::sin(e), -std::cos(a) * std::cos(e)};
    const double r[3] = {std::cos(a), 0, std::sin(a)};
    const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    for (auto [x, y] : {std::pair{width / 2, height / 2}, {0, 0}, {width - 1, height - 1}}) {
        // The x offset is widened by width / height because half belongs to the height. For pixel
        // (0, 0), sx is about -1.067 and sy about 0.667, so the image's first row looks upwards
        // and its first column to the left.
        const double sx = (2.0 * (x + 0.5) / width - 1) * half * width / height;
        const double sy = (1 - 2.0 * (y + 0.5) / height) * half;
        std::vector<std::string> args = {"sample", "doc.json", "--direction"};
        for (int k = 0; k < 3; ++k) {
            char text[40];
            // 17 significant digits bring a double back exactly, so the direction loses nothing as
            // text. The longest such number needs 24 characters and the terminator, which fits in
            // 40. The vector is passed without being scaled to length 1.
            std::snprintf(text, sizeof text, "%.17g", f[k] + sx * r[k] + sy * u[k]);
            args.emplace_back(text);
        }
        const apptest::RunResult sampled = cli(args, folder);
        ASSERT_EQ(sampled.status, 0) << sampled.err;
        const host::Color c = apptest::parseSample(sampled.out);
        const double channels[3] = {c.r, c.g, c.b};
        // Rounding to 8 bits moves a channel by at most half a step of 255, hence 0.5, with 1e-6
        // for the arithmetic. A sampled colour may lie outside 0 to 1, where a PNG cannot follow,
        // so it is clamped first.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(view.at(x, y, k), std::clamp(channels[k], 0.0, 1.0) * 255, 0.5 + 1e-6)
                << "pixel " << x << "," << y << " channel " << k;
    }
}

TEST(EditorServerTest, ViewCamerasSizesAndSamplesAreChecked) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // Each query is paired with the words its message must hold, so being refused for another
    // reason does not count. At a field of view of 180 the half angle is 90 degrees, whose tangent
    // has no finite value. "inf" is tested because number parsers commonly accept it.
    const std::pair<std::string, std::string> refused[] = {
        {"width=0&height=8", "width and height"},
        {"width=8&height=4097", "width and height"},
        {"samples=2", "samples must be a square"},
        {"samples=81", "samples must be a square"},
        {"pitch=90.5", "pitch: degrees from -90 to 90"},
        {"fov=0", "fov: degrees above 0 and below 180"},
        {"fov=180", "fov: degrees above 0 and below 180"},
        {"yaw=east", "numbers of degrees"},
        {"yaw=inf", "numbers of degrees"},
        {"roll=5", "\"roll\" is not taken here (only yaw, pitch, fov"},
    };
    for (const auto& [query, message] : refused) {
        const httplib::Result result = editor.get("/api/view.png?" + query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << query;
        EXPECT_THAT(EditorProcess::json(result).value("error", ""), HasSubstr(message)) << query;
    }
    // Yaw has no limits, as -720 is just two full turns. A pitch of exactly -90 is allowed, while
    // the field of view must stay below 180.
    const httplib::Result looking = editor.get("/api/view.png?yaw=-720&pitch=-90&fov=179.5&width=3&height=2");
    ASSERT_TRUE(looking);
    EXPECT_EQ(looking->status, 200);
}

TEST(EditorServerTest, ADocumentWhoseMaskImageIsMissingIsEditedButNotPreviewed) {
    TempFolder folder;
    // Written by hand, since the mask names an image that is not there. The editor must still
    // start, or the broken mask could not be repaired in it.
    writeFile(folder / "doc.json", R"({"layers": [{"mask": {"shader": "image", "file": "gone.png"}}]})");
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // The preview fails as render does, with its message; the mask can still be cleared.
    int status = 0;
    const std::string answer = preview(editor, 8, 4, 1, &status);
    EXPECT_EQ(status, 400);
    const apptest::RunResult render = cli({"render", "doc.json", "-o", "out.png", "--quiet"}, folder);
    EXPECT_EQ(render.status, 1);
    // preview() returned the error's JSON as its body. The text must be the line render prints for
    // the same document.
    EXPECT_EQ(json::parse(answer).value("error", ""), firstErrorLine(render));
    EXPECT_THAT(editor.errors(), HasSubstr("warning: "));

    // Setting the mask to null removes it, and the same preview then succeeds without a restart.
    ASSERT_EQ(editor.set("layers.0.mask", nullptr)->status, 200);
    preview(editor, 8, 4, 1, &status);
    EXPECT_EQ(status, 200);
}

// A preview that would take minutes; only cancelling ends it soon.
std::future<int> startHugePreview(EditorProcess& editor, const std::string& extra = "") {
    // Runs in its own thread with its own client, so the test can send other requests while this
    // one waits. 4096 x 4096 pixels with 64 samples are 1,073,741,824 samples. The lambda holds
    // the editor by reference: the future must go before the editor, and its destructor waits for
    // the thread.
    return std::async(std::launch::async, [&editor, extra] {
        httplib::Client client("127.0.0.1", editor.port());
        // A long timeout, so that the client does not give up by itself and turn the expected 409
        // into -1.
        client.set_read_timeout(std::chrono::seconds(300));
        const httplib::Result result =
            client.Get("/api/preview.png?width=4096&height=4096&samples=64" + extra, editor.tokenHeader());
        return result ? result->status : -1;
    });
}

TEST(EditorServerTest, ANewPreviewOrAChangeCancelsTheRunningOne) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());

    // A second preview request cancels the first, whatever it was doing.
    std::future<int> huge = startHugePreview(editor);
    // Keeps sending small previews, for at least 60 seconds (600 waits of 100 ms), because the
    // first may arrive before the huge one. In that order the huge request cancels the small one,
    // which is why 409 is accepted for it as well as 200.
    for (int i = 0; i < 600 && huge.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++i) {
        int status = 0;
        preview(editor, 16, 8, 1, &status);
        EXPECT_TRUE(status == 200 || status == 409) << status;
    }
    // Checked before get(), which would block until the huge preview ended if cancelling had not
    // worked.
    ASSERT_EQ(huge.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(huge.get(), 409);

    // A change of the document cancels a preview of what it was before.
    huge = startHugePreview(editor);
    // The values alternate between 1.0 and 1.1, so consecutive edits differ. They are repeated
    // because a change made before the huge preview began would cancel nothing.
    for (int i = 0; i < 600 && huge.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++i)
        ASSERT_EQ(editor.set("grade_gamma", 1.0 + (i % 2) / 10.0)->status, 200);
    ASSERT_EQ(huge.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(huge.get(), 409);

    // A first step goes on through changes (the page asks for it small); a new request still stops it.
    huge = startHugePreview(editor, "&first=1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // under way, its copy taken
    // Five changes over half a second, of the kind that cancelled the preview above. The wait
    // after them must time out: the request is still running.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(editor.set("grade_gamma", 1.0 + (i % 2) / 10.0)->status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(huge.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    for (int i = 0; i < 600 && huge.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++i) {
        int status = 0;
        preview(editor, 16, 8, 1, &status);
    }
    ASSERT_EQ(huge.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(huge.get(), 409);
}

// The view and the preview each cancel only their own kind: the page asks for both at once.
TEST(EditorServerTest, ANewViewCancelsTheRunningViewButAPreviewDoesNot) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    // As with the huge preview, but for the view. It needs its own thread and client, since the
    // editor's client is used for the other requests meanwhile.
    std::future<int> huge = std::async(std::launch::async, [&editor] {
        httplib::Client client("127.0.0.1", editor.port());
        client.set_read_timeout(std::chrono::seconds(300));
        const httplib::Result result =
            client.Get("/api/view.png?yaw=10&width=4096&height=4096&samples=64", editor.tokenHeader());
        return result ? result->status : -1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // under way
    int status = 0;
    preview(editor, 16, 8, 1, &status);
    // 200 and not 409: the small preview is not cancelled by the running view, and the timeout on
    // the next check shows that the view survives the preview.
    EXPECT_EQ(status, 200);
    EXPECT_EQ(huge.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Repeated small views until the huge one has ended. The answers are not looked at, since a
    // small view that arrives first may itself be cancelled.
    for (int i = 0; i < 600 && huge.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
         ++i)
        editor.get("/api/view.png?width=8&height=8");
    ASSERT_EQ(huge.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(huge.get(), 409);
}

TEST(EditorServerTest, TheLogHoldsTheModulesConsoleLinesInWords) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    int status = 0;
    preview(editor, 8, 4, 1, &status);
    ASSERT_EQ(status, 200);
    json log = EditorProcess::json(editor.get("/api/log?since=0"));
    ASSERT_FALSE(log["lines"].empty());
    EXPECT_THAT(log["lines"][0].get<std::string>(), ::testing::StartsWith("render ended: "));
    // "next" is the position to ask from next time. Read from 0, it equals the number of lines
    // received.
    EXPECT_EQ(log["next"], log["lines"].size());
    const std::size_t next = log["next"];
    log = EditorProcess::json(editor.get("/api/log?since=" + std::to_string(next)));
    // Asking from "next" with nothing new gives no lines and the same position, so a page that
    // keeps polling sees a line once.
    EXPECT_TRUE(log["lines"].empty());
    EXPECT_EQ(log["next"], next);
    EXPECT_EQ(editor.get("/api/log?since=-1")->status, 400);
}

// --- Paths below the document's folder ------------------------------------------------------------------

class EditorPathsTest : public ::testing::Test {
protected:
    // Sets up a folder "scene" for the document, with an image below it, an image beside it, a
    // link to that outer image and a link to the parent folder. A failed ASSERT in SetUp keeps the
    // test body from running on a half-made tree.
    void SetUp() override {
        std::filesystem::create_directories(folder / "scene" / "masks");
        ASSERT_EQ(
            cli({"render", "-o", "scene/masks/stars.png", "--width", "8", "--height", "8", "--quiet"}, folder)
                .status,
            0);
        ASSERT_EQ(
            cli({"render", "-o", "outside.png", "--width", "8", "--height", "8", "--quiet"}, folder).status,
            0);
        // Link targets are relative to the link's own folder, so both point from scene to its
        // parent.
        std::filesystem::create_symlink("../outside.png", folder / "scene" / "link.png");
        std::filesystem::create_directory_symlink("..", folder / "scene" / "up");
        ASSERT_EQ(cli({"init", "scene/doc.json"}, folder).status, 0);
        before = readFile(folder / "scene" / "doc.json");
    }
    TempFolder folder;
    // The document's text after init, compared later to show that refused edits did not reach the
    // file.
    std::string before;
};

TEST_F(EditorPathsTest, MaskImagesMustLieBelowTheDocumentsFolder) {
    EditorProcess editor(folder / "scene", "doc.json");
    ASSERT_TRUE(editor.started());
    const std::string outside = (folder / "outside.png").string();
    // Ways to name the image outside: a relative path, an absolute one, a linked file, a linked
    // folder, and a path that enters masks before climbing out. The last two check where the test
    // is applied: a mask sent as JSON text in a string, and a file inside a nested scene.
    const std::vector<json> refused = {
        {{"shader", "image"}, {"file", "../outside.png"}},
        {{"shader", "image"}, {"file", outside}},
        {{"shader", "image"}, {"file", "link.png"}},
        {{"shader", "image"}, {"file", "up/outside.png"}},
        {{"shader", "image"}, {"file", "masks/../../outside.png"}},
        json(R"({"shader": "image", "file": "../outside.png"})"),
        {{"shader", "nightdust"},
         {"layers", json::array({{{"mask", {{"shader", "image"}, {"file", outside}}}}})}},
    };
    for (const json& mask : refused) {
        SCOPED_TRACE(mask.dump());
        const httplib::Result result = editor.set("layers.0.mask", mask);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
        EXPECT_THAT(EditorProcess::json(result).value("error", ""), HasSubstr("below the document's folder"));
    }
    EXPECT_EQ(editor.state()["version"], 1);
    EXPECT_EQ(valueOf(editor, "layers.0.mask"), nullptr);

    // The counterpart to the refusals: a file below the folder is accepted and the panel keeps the
    // path as it was given, relative.
    const httplib::Result inside =
        editor.set("layers.0.mask", {{"shader", "image"}, {"file", "masks/stars.png"}});
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->status, 200) << inside->body;
    EXPECT_EQ(valueOf(editor, "layers.0.mask")["file"], "masks/stars.png");
    // The mask's own file key is held to the same folder.
    for (const json& file :
         {json("../outside.png"), json(outside), json("\"link.png\""), json("../none.png")}) {
        // The value "\"link.png\"" carries its own quotes, as JSON text inside a string.
        // "../none.png" does not exist, yet the message must be about its place and not about a
        // missing file.
        SCOPED_TRACE(file.dump());
        const httplib::Result result = editor.set("layers.0.mask.file", file);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
        EXPECT_THAT(EditorProcess::json(result).value("error", ""), HasSubstr("below the document's folder"));
    }
    // The earlier, accepted file is still in place, so a refused one did not clear or replace it.
    EXPECT_EQ(valueOf(editor, "layers.0.mask")["file"], "masks/stars.png");
    EXPECT_EQ(readFile(folder / "scene" / "doc.json"), before);
}

TEST_F(EditorPathsTest, FilesListsImagesBelowTheFolderOnly) {
    // deep.png lies four folders down and deeper.png five. Only the first is expected in the list,
    // which fixes how far the search descends.
    std::filesystem::create_directories(folder / "scene" / "a" / "b" / "c" / "d" / "e");
    std::filesystem::copy_file(folder / "outside.png", folder / "scene" / "a" / "b" / "c" / "d" / "deep.png");
    std::filesystem::copy_file(folder / "outside.png",
                               folder / "scene" / "a" / "b" / "c" / "d" / "e" / "deeper.png");
    writeFile(folder / "scene" / "notes.txt", "not an image");
    EditorProcess editor(folder / "scene", "doc.json");
    ASSERT_TRUE(editor.started());
    const json files = EditorProcess::json(editor.get("/api/files"))["files"];
    // The list is in order and has paths relative to the document's folder. link.png and whatever
    // lies through "up" are missing from it, as is the text file.
    EXPECT_EQ(files, json::array({"a/b/c/d/deep.png", "masks/stars.png"}));
}

// A name that is not UTF-8 cannot travel in JSON as it is, nor one holding a control character be set
// as a mask's file: such names are left out, with everything below a folder so named; the rest can be
// chosen as listed.
TEST_F(EditorPathsTest, FilesLeaveOutNamesThatCannotBeChosen) {
    const std::filesystem::path scene = folder / "scene";
    // 0xE9 followed by a plain letter is not valid UTF-8, since that byte announces two
    // continuation bytes. The bytes C3 A9 in the last name are a valid "é", so that name must
    // stay.
    std::filesystem::create_directory(scene / "b\xe9zier");
    for (const std::filesystem::path& name :
         {scene / "caf\xe9.png", scene / "tab\tname.png", scene / "b\xe9zier" / "inner.png",
          scene / "\xc3\xa9toile.png", scene / "masks" / "ok.exr"})
        std::filesystem::copy_file(folder / "outside.png", name);
    EditorProcess editor(scene, "doc.json");
    ASSERT_TRUE(editor.started());
    const json files = EditorProcess::json(editor.get("/api/files"))["files"];
    // The accented name comes last because its first byte, 0xC3, is greater than those of "masks".
    // ok.exr holds a copy of a PNG, so the list goes by the name and not by the contents.
    EXPECT_EQ(files, json::array({"masks/ok.exr", "masks/stars.png", "\xc3\xa9toile.png"}));
    for (const json& file : files) {
        const httplib::Result chosen = editor.set("layers.0.mask", {{"shader", "image"}, {"file", file}});
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->status, 200) << file << ": " << chosen->body;
    }
}

TEST_F(EditorPathsTest, RenderWritesTheFileBelowTheFolder) {
    EditorProcess editor(folder / "scene", "doc.json");
    ASSERT_TRUE(editor.started());
    ASSERT_EQ(editor.set("layers.0.density", 3)->status, 200);

    // Links leading out, a dangling one among them, are refused too: the writer would follow them.
    std::filesystem::create_symlink("../new.png", folder / "scene" / "dangling.png");
    // Besides the paths that lead outside, out.txt is refused for its extension. The target of
    // dangling.png does not exist, so a check that only resolves existing files would let it
    // through and new.png would appear in the parent folder.
    for (const std::string output :
         {"../out.png", "/tmp/out.png", "out.txt", "up/out.png", "masks/../../out.png", "dangling.png"}) {
        const httplib::Result result =
            editor.post("/api/render", {{"output", output}, {"width", 8}, {"height", 8}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << output;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "new.png"));

    const httplib::Result started =
        editor.post("/api/render", {{"output", "out.png"}, {"width", 64}, {"height", 32}, {"samples", 4}});
    ASSERT_TRUE(started);
    // 202 means that the render has been accepted and goes on in the background. Its outcome is
    // read from GET /api/render, polled here for about 60 seconds at most.
    ASSERT_EQ(started->status, 202) << started->body;
    json status;
    for (int i = 0; i < 600; ++i) {
        status = EditorProcess::json(editor.get("/api/render"));
        if (!status["running"])
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(status["running"]);
    // "done" is checked apart from "running": a render that failed is not running either. After
    // success the progress is exactly 1.0 and the error null.
    EXPECT_TRUE(status["done"]);
    EXPECT_EQ(status["progress"], 1.0);
    EXPECT_EQ(status["error"], nullptr);
    EXPECT_EQ(status["output"], "out.png");

    // Saved only now, so the page's render worked on the unsaved density of 3. The command line
    // then reads the same document from the file, and the pixels must agree. It is given no sample
    // count, while the page asked for 4.
    ASSERT_EQ(editor.post("/api/save", json::object())->status, 200);
    ASSERT_EQ(
        cli({"render", "scene/doc.json", "-o", "by_render.png", "--width", "64", "--height", "32", "--quiet"},
            folder)
            .status,
        0);
    EXPECT_TRUE(apptest::readPng8(folder / "scene" / "out.png").rgb ==
                apptest::readPng8(folder / "by_render.png").rgb);
}

TEST_F(EditorPathsTest, ARenderOutputNameTooLongForAFileIsSaidToBe) {
    EditorProcess editor(folder / "scene", "doc.json");
    ASSERT_TRUE(editor.started());
    // 300 bytes exceed the limit of 255 for a single name. It is tried as the file's name and as a
    // folder's, so each part of the path must be measured, not just the last.
    const std::string name(300, 'n');
    for (const std::string& output : {name + ".png", "masks/" + name + "/sky.png"}) {
        const httplib::Result result =
            editor.post("/api/render", {{"output", output}, {"width", 8}, {"height", 8}});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << output;
        EXPECT_THAT(EditorProcess::json(result).value("error", ""),
                    HasSubstr("is longer than the 255 bytes a file name may have"))
            << output;
    }
    // The refusals must not have started a render.
    EXPECT_EQ(EditorProcess::json(editor.get("/api/render"))["running"], false);
}

// The page's render takes `render`'s layouts and formats and writes what `render` writes: float files in
// linear light, cube faces laid out the same.
TEST_F(EditorPathsTest, RenderTakesTheExportChoicesOfTheCommandLine) {
    EditorProcess editor(folder / "scene", "doc.json");
    ASSERT_TRUE(editor.started());
    ASSERT_EQ(editor.set("layers.0.glow", 0.5)->status, 200);
    ASSERT_EQ(editor.post("/api/save", json::object())->status, 200);

    // The projection is left out, so a layout makes no sense. The message is the command line's
    // own and names its option, although the request came as JSON.
    const httplib::Result refused = editor.post(
        "/api/render", {{"output", "wrong.png"}, {"layout", "strip"}, {"width", 8}, {"height", 8}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(EditorProcess::json(refused)["error"], "--layout applies to --projection cube only");
    EXPECT_FALSE(std::filesystem::exists(folder / "scene" / "wrong.png"));

    // The file goes into the document's folder under the name given. Eight pixels per face and one
    // sample keep the run short.
    const httplib::Result started = editor.post("/api/render", {{"output", "cube.pfm"},
                                                                {"projection", "cube"},
                                                                {"layout", "strip"},
                                                                {"face_size", 8},
                                                                {"samples", 1}});
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 202) << started->body;
    json status;
    for (int i = 0; i < 600; ++i) {
        status = EditorProcess::json(editor.get("/api/render"));
        if (!status["running"])
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(status["done"]) << status.dump();
    ASSERT_EQ(cli({"render", "scene/doc.json", "-o", "by_render.pfm", "--projection", "cube", "--layout",
                   "strip", "--face-size", "8", "--samples", "1", "--quiet"},
                  folder)
                  .status,
              0);
    // Whole files are compared, not decoded pixels: a PFM stores floats, so a difference too small
    // to show in 8 bits would still be found.
    EXPECT_EQ(apptest::readFile(folder / "scene" / "cube.pfm"), apptest::readFile(folder / "by_render.pfm"));
}

// Slow clients without a token, each sending a header line now and then, must not take every
// connection: the page's requests are still answered while they hang on.
TEST(EditorServerTest, SlowClientsWithoutATokenDoNotStarveThePage) {
    TempFolder folder;
    EditorProcess editor(folder.path(), "doc.json");
    ASSERT_TRUE(editor.started());
    constexpr int SLOW_CLIENTS = 40;
    std::vector<int> sockets;
    for (int i = 0; i < SLOW_CLIENTS; ++i) {
        const int fd = connectedSocket(editor.port());
        ASSERT_GE(fd, 0);
        // The blank line that ends a request's head is left out, so the server goes on waiting for
        // more headers.
        const std::string start = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        ASSERT_EQ(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), static_cast<ssize_t>(start.size()));
        sockets.push_back(fd);
    }
    // Atomic because the main thread sets it while the sending thread reads it.
    std::atomic<bool> done{false};
    // Sends one more header line on each socket about once a second, so that the connections do
    // not look idle. The second is split into ten short sleeps, which lets the thread notice the
    // flag within about 100 ms. Send errors are ignored, because the server may close these
    // connections.
    std::thread dribble([&] {
        for (int line = 0; !done; ++line) {
            const std::string header = "X-Slow-" + std::to_string(line) + ": 1\r\n";
            for (const int fd : sockets)
                ::send(fd, header.data(), header.size(), MSG_NOSIGNAL);
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    httplib::Client page("127.0.0.1", editor.port());
    page.set_default_headers(editor.tokenHeader());
    // Ten seconds to connect and to read: if the slow clients held up the server, the test would
    // fail with a message and not hang.
    page.set_connection_timeout(std::chrono::seconds(10));
    page.set_read_timeout(std::chrono::seconds(10));
    for (int i = 0; i < 3; ++i) {
        const httplib::Result state = page.Get("/api/state");
        ASSERT_TRUE(state) << "the editor did not answer beside " << SLOW_CLIENTS << " slow clients";
        EXPECT_EQ(state->status, 200);
    }
    done = true;
    // Joined before the sockets are closed, since the thread would otherwise go on sending on
    // descriptors that are closed or used anew.
    dribble.join();
    for (const int fd : sockets)
        ::close(fd);
}

// --- The command ----------------------------------------------------------------------------------------

// Every user can read a program's arguments: the browser gets a private file that forwards to the URL.
TEST(EditorServerTest, TheBrowserIsOpenedWithoutTheTokenOnAnyCommandLine) {
    TempFolder folder;
    const std::filesystem::path bin = folder / "bin";
    // A folder of its own, put first in PATH, so that the script below is found before a real
    // xdg-open.
    std::filesystem::create_directories(bin);
    // A desktop's opener that records what it was given and what the file it names holds.
    writeFile(bin / "xdg-open",
              "#!/bin/sh\n"
              "printf '%s' \"$*\" > \"$NIGHTDUST_TEST_DIR/args\"\n"
              "file=${1#file://}\n"
              "stat -c '%a' \"$file\" > \"$NIGHTDUST_TEST_DIR/mode\"\n"
              "stat -c '%a' \"$(dirname \"$file\")\" > \"$NIGHTDUST_TEST_DIR/folder_mode\"\n"
              "cat \"$file\" > \"$NIGHTDUST_TEST_DIR/page\"\n");
    // The script must be executable to be run by name.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // Kept so that PATH can be put back as soon as the editor has been started. The editor gets
    // the changed one by inheriting the environment at its launch.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    ::setenv("NIGHTDUST_TEST_DIR", folder.path().c_str(), 1);
    // Declared outside the block because the path in it is needed after the editor is gone, to
    // check that the file's folder was removed.
    std::string args;
    {
        EditorProcess editor(folder.path(), "doc.json", {}, true);
        ::setenv("PATH", oldPath.c_str(), 1);
        ASSERT_TRUE(editor.started());
        // Waits up to 10 seconds (200 x 50 ms) for "page", the last file the script writes. The
        // shell creates it before cat fills it, hence the further 100 ms before reading.
        for (int i = 0; i < 200 && !std::filesystem::exists(folder / "page"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        args = readFile(folder / "args");
        EXPECT_EQ(args.find(editor.token()), std::string::npos) << args;
        // Three slashes: the file scheme, no host, and an absolute path.
        EXPECT_EQ(args.rfind("file:///", 0), 0u) << args;
        // Only the owner may read or write the file (600) or enter its folder (700), so other
        // users cannot read the token from there.
        EXPECT_EQ(readFile(folder / "mode"), "600\n");
        EXPECT_EQ(readFile(folder / "folder_mode"), "700\n");
        // The closing quote is part of the match, so the address must end where the editor's URL
        // ends, with nothing after the token.
        EXPECT_THAT(readFile(folder / "page"), HasSubstr("url=" + editor.url() + "\""));
        EXPECT_EQ(editor.stop(), 0);
    }
    // The file and its folder go with the editor.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(args.substr(7)).parent_path()));
}

TEST(EditorServerTest, ADocumentThatDoesNotLoadIsRefusedAsDescribeRefusesIt) {
    TempFolder folder;
    // true is not a number, so the document does not load. edit must end with status 1, print no
    // URL on stdout and give the same first line as describe.
    writeFile(folder / "bad.json", "{\"grade_gamma\": true}");
    const apptest::RunResult edit = cli({"edit", "bad.json", "--no-browser"}, folder);
    const apptest::RunResult describe = cli({"describe", "bad.json"}, folder);
    EXPECT_EQ(edit.status, 1);
    EXPECT_EQ(edit.out, "");
    EXPECT_EQ(firstErrorLine(edit), firstErrorLine(describe));
}

// The URL carries the token: an editor whose URL nobody could read would serve nobody.
TEST(EditorServerTest, AnEditorWhoseUrlCannotBeWrittenDoesNotServe) {
    TempFolder folder;
    testsupport::Launch launch;
    launch.program = apptest::programPath();
    launch.args = {"edit", "doc.json", "--no-browser", "--plugins", apptest::pluginFolder().string()};
    launch.folder = folder.path();
    // Writes to /dev/full fail as if the disk were full, so printing the URL cannot succeed.
    launch.output = testsupport::Output::DevFull;
    launch.timeLimit = std::chrono::seconds(60); // one that did serve would run until killed
    const testsupport::ProgramRun run = testsupport::launch(launch);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("cannot write the page's URL to stdout"));
}

TEST(EditorServerTest, ATakenPortIsRefusedAndASignalEndsTheEditor) {
    TempFolder folder;
    // Holds its port for the whole test. Both editors open the same doc.json, and the message
    // expected of the second is about the port.
    EditorProcess first(folder.path(), "doc.json");
    ASSERT_TRUE(first.started());
    testsupport::Launch launch;
    launch.program = apptest::programPath();
    launch.args = {"edit",
                   "doc.json",
                   "--no-browser",
                   "--port",
                   std::to_string(first.port()),
                   "--plugins",
                   apptest::pluginFolder().string()};
    launch.folder = folder.path();
    launch.timeLimit = std::chrono::seconds(60); // an editor that did start would run until killed
    const testsupport::ProgramRun second = testsupport::launch(launch);
    EXPECT_EQ(second.status, 1);
    EXPECT_THAT(second.err, HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(first.port())));
    // Stopping the first editor must end it with status 0, an orderly exit and not death by the
    // signal.
    EXPECT_EQ(first.stop(), 0);
}

} // namespace
