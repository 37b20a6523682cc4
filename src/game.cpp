#include "game.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// Data files are named in full, so that they are found wherever the arena files
// are kept.
fs::path inFull(const fs::path& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    return error ? path : full;
}

}  // namespace

fs::path Game::dataFile(const std::string& name) const {
    if (const auto here = Files::findCaseless(name)) return inFull(*here);
    if (!dataDirectory.empty()) return inFull(dataDirectory / name);
    return inFull(name);
}
