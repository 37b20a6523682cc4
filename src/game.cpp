#include "game.h"

#include <array>

FileSearch Game::findDataFile(const std::string& name) const {
    const std::array<std::filesystem::path, 2> directories = {".", dataDirectory};
    return Files::search(name, std::span(directories).first(dataDirectory.empty() ? 1 : 2));
}
