/*
 * Keeps a JSON record of each output and decides from it whether the output is still good. A
 * record ties the file's size and hash to the hash of its inputs and the program version; stateOf
 * compares these with the present file and inputs. Updates from several processes are serialised
 * by a lock file, and each one rereads the manifest before changing its own entry, so that no
 * process writes back an outdated copy.
 */
#include "app/batch/batch_manifest.h"

#include "app/document/json_format.h"
#include "app/system/app_errors.h"
#include "app/system/atomic_file.h"
#include "app/system/input_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace nightdust::app {

namespace {

constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ULL;
constexpr std::uint64_t FNV_PRIME = 1099511628211ULL;

// FNV-1a in 64 bits: xor first, then multiply, with the unsigned product wrapping. The running
// hash is passed in, so feeding a file block by block gives the same result as hashing it in one
// piece.
std::uint64_t fnv(std::uint64_t hash, const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= FNV_PRIME;
    }
    return hash;
}

// Leading zeros are kept, so a hash is always 16 digits and compares as text: 255 becomes
// 00000000000000ff. The 17th char holds the closing zero.
std::string hex(std::uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// An exclusive flock on `file`.lock for as long as it lives.
class ManifestLock {
public:
    explicit ManifestLock(const std::filesystem::path& file) {
        // The lock is a separate file because update replaces the manifest by a rename: a lock on
        // the manifest itself would stay with the old file, and a process opening the new one
        // would not wait. The lock file is left in place afterwards.
        std::filesystem::path lock = file;
        lock += ".lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0)
            throw InputError(lock.string() + ": cannot open the manifest's lock: " + std::strerror(errno));
        // A signal handler can end the wait with EINTR, in which case the wait starts over; other
        // errors are final.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                throw InputError(lock.string() + ": cannot lock the manifest: " + std::strerror(errno));
            }
        }
    }
    // Closing the descriptor releases the flock.
    ~ManifestLock() { ::close(fd_); }
    ManifestLock(const ManifestLock&) = delete;
    ManifestLock& operator=(const ManifestLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

std::string hashText(const std::string& bytes) {
    return hex(fnv(FNV_OFFSET, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// Reads in blocks of 1 MiB, so a large image is not held in memory. A file that cannot be opened
// or read to its end gives an empty string instead of a digest.
std::string hashFile(const std::filesystem::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        return {};
    std::uint64_t hash = FNV_OFFSET;
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        hash = fnv(hash, buffer.data(), got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    return failed ? std::string() : hex(hash);
}

const char* stateName(OutputState state) {
    switch (state) {
    case OutputState::Done:
        return "done";
    case OutputState::Missing:
        return "missing";
    case OutputState::Stale:
        return "stale";
    case OutputState::Broken:
        return "broken";
    case OutputState::Failed:
        return "failed";
    }
    return "?";
}

// The order of the tests decides the answer. A recorded failure wins even when an older output
// file is still there, and changed inputs or another program version make the output stale before
// its contents are looked at.
OutputState stateOf(const OutputRecord* record, const std::filesystem::path& output,
                    const std::string& inputHash) {
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(output, ec);
    if (!record)
        return exists ? OutputState::Stale : OutputState::Missing; // a file no record vouches for
    if (!record->failure.empty())
        return OutputState::Failed;
    if (!exists)
        return OutputState::Missing;
    if (record->inputHash != inputHash || record->program != NIGHTDUST_VERSION)
        return OutputState::Stale;
    // The size is compared first because it is cheap; the whole file is hashed only when the size
    // matches.
    if (std::filesystem::file_size(output, ec) != record->bytes || ec ||
        hashFile(output) != record->outputHash)
        return OutputState::Broken;
    return OutputState::Done;
}

// Reads size and hash from the disk, so it has to be called once the output is in its final place.
// Only the file name is kept, not its folder.
OutputRecord recordOf(const std::filesystem::path& output, const std::string& inputHash) {
    OutputRecord record;
    record.output = output.filename().string();
    record.inputHash = inputHash;
    record.program = NIGHTDUST_VERSION;
    std::error_code ec;
    record.bytes = std::filesystem::file_size(output, ec);
    record.outputHash = hashFile(output);
    return record;
}

// Replaces the copy in memory with what is on the disk. A manifest that does not exist yet counts
// as an empty one, so a first run needs no special case.
void BatchManifest::reload() {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) {
        json_ = Json::object();
        return;
    }
    const std::string text = readInputFile(file_, MAX_DOCUMENT_BYTES * 4);
    try {
        json_ = parseJsonLimited(text);
    } catch (const std::exception& e) {
        throw InputError(file_.string() + ": not a batch manifest: " + e.what() +
                         " (remove it to render every item again)");
    }
    if (!json_.is_object())
        throw InputError(file_.string() + ": not a batch manifest (remove it to render every item again)");
}

// The result points to the single record found_, which the next call overwrites; copy it to keep
// it longer. Each level is tested before it is read, so an absent or misshapen entry gives null.
const OutputRecord* BatchManifest::find(const char* group, int n) const {
    const std::string key = std::to_string(n);
    if (!json_.contains(group) || !json_[group].is_object() || !json_[group].contains(key))
        return nullptr;
    const Json& entry = json_[group][key];
    if (!entry.is_object())
        return nullptr;
    const auto text = [&](const char* name) {
        return entry.contains(name) && entry[name].is_string() ? entry[name].get<std::string>()
                                                               : std::string();
    };
    found_ = OutputRecord{};
    found_.failure = text("failed");
    found_.output = text("output");
    found_.inputHash = text("input_hash");
    found_.program = text("program");
    found_.outputHash = text("output_hash");
    // A size that is absent or not an unsigned number is read as 0.
    found_.bytes = entry.contains("bytes") && entry["bytes"].is_number_unsigned()
                       ? entry["bytes"].get<std::uintmax_t>()
                       : 0;
    return &found_;
}

void BatchManifest::update(const char* group, int n, const OutputRecord& record) {
    // Held until the function returns, so reading, changing and writing form one step. If two
    // processes finish items 3 and 4 together, the second one reloads the first one's entry and
    // keeps it.
    const ManifestLock lock(file_);
    reload();
    // The entry is built anew, so a failure drops the earlier hashes and a success drops the
    // earlier failure.
    Json entry = Json::object();
    if (!record.failure.empty()) {
        entry["failed"] = record.failure;
    } else {
        entry["output"] = record.output;
        entry["input_hash"] = record.inputHash;
        entry["program"] = record.program;
        entry["bytes"] = record.bytes;
        entry["output_hash"] = record.outputHash;
    }
    if (!json_.contains(group) || !json_[group].is_object())
        json_[group] = Json::object();
    json_[group][std::to_string(n)] = std::move(entry);
    writeTextAtomically(file_, formatJson(json_));
}

} // namespace nightdust::app
