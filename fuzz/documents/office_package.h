#pragma once

// ZIP packages around fuzz input, built with libzip in memory.

#include <string>
#include <utility>
#include <vector>

namespace fuzzing {

std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace fuzzing
