#pragma once

#include "app/document/json_values.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace nightdust::app {

// FNV-1a, 64 bits, as 16 hex digits: names a document's or a file's bytes in the manifest.
std::string hashText(const std::string& bytes);
// The same over a file's bytes; empty when the file cannot be read.
std::string hashFile(const std::filesystem::path& file);

// What the manifest records of one output: the file, the hash of what made it (the item's document and
// settings, or the bands of a joined image), the program's version and the output's size and hash.
struct OutputRecord {
    std::string output;
    std::string inputHash;
    std::string program;
    std::uintmax_t bytes = 0;
    std::string outputHash;
    std::string failure; // when the last try failed: its message, and nothing else is set
};

enum class OutputState { Done, Missing, Stale, Broken, Failed };
const char* stateName(OutputState state);

// Done when the record is of this input and program and the file on disk has the recorded bytes.
OutputState stateOf(const OutputRecord* record, const std::filesystem::path& output,
                    const std::string& inputHash);

// The record of a file just written.
OutputRecord recordOf(const std::filesystem::path& output, const std::string& inputHash);

// The manifest beside a batch's outputs, a JSON file of records by item ("items") and by joined image
// ("images"). Tasks running at once update it one at a time under a lock (flock on a file beside it), each
// writing it whole and atomically, so that no record is lost and a reader never sees half a file.
class BatchManifest {
public:
    explicit BatchManifest(std::filesystem::path file) : file_(std::move(file)) {}

    // The manifest as it is on disk (an empty one when there is none). InputError when it is not one.
    void reload();
    const OutputRecord* item(int n) const { return find("items", n); }
    const OutputRecord* image(int n) const { return find("images", n); }

    // Sets one record under the lock, against the file as it is then.
    void recordItem(int n, const OutputRecord& record) { update("items", n, record); }
    void recordImage(int n, const OutputRecord& record) { update("images", n, record); }

private:
    const OutputRecord* find(const char* group, int n) const;
    void update(const char* group, int n, const OutputRecord& record);

    std::filesystem::path file_;
    Json json_ = Json::object();
    mutable OutputRecord found_;
};

} // namespace nightdust::app
