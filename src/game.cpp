#include "game.h"

std::filesystem::path Game::dataFile(const std::string& name) const {
    if (const auto here = Files::findCaseless(name)) return *here;
    if (!dataDirectory.empty()) return dataDirectory / name;
    return name;
}
