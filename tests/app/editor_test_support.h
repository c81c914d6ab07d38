#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace apptest {

// `nightdust edit SCENE --no-browser --port 0` running in a folder, with a client for its API (without
// --no-browser when `openBrowser`). The program is ended (SIGTERM) when this goes.
class EditorProcess {
public:
    EditorProcess(const std::filesystem::path& folder, const std::string& scene,
                  std::vector<std::string> extraArgs = {}, bool openBrowser = false);
    ~EditorProcess();
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    bool started() const { return port_ > 0; }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    const std::string& token() const { return token_; }
    const std::string& url() const { return url_; }
    // What the program wrote to stderr so far.
    std::string errors() const;
    // Ends it with SIGTERM and returns its exit status (-1 when a signal ended it).
    int stop();

    // A client that sends the token in the header on every request.
    httplib::Client& client() { return *client_; }
    httplib::Headers tokenHeader() const { return {{"X-Nightdust-Token", token_}}; }

    httplib::Result get(const std::string& path);
    httplib::Result post(const std::string& path, const nlohmann::json& body);
    // The answer's JSON (a test failure and null when it is none).
    static nlohmann::json json(const httplib::Result& result);

    nlohmann::json panel();
    nlohmann::json state();
    // POST /api/set; the answer.
    httplib::Result set(const std::string& key, const nlohmann::json& value);

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string token_;
    std::string url_;
    std::filesystem::path errorFile_;
    std::unique_ptr<httplib::Client> client_;
};

// A socket connected to 127.0.0.1:port, or -1: for requests no HTTP client library would send.
int connectedSocket(int port);
// What the server answers on `fd`, up to the end of the answer's body or of the connection, within
// `limit`.
std::string answerOn(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace apptest
