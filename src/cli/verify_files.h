#pragma once

#include <filesystem>
#include <vector>

namespace vardelle::batch {

// Prints, for each file, every signature with its signer, signing time, whether the document is
// intact since it and whether its certificate chains to a trusted root. Returns 0 when every
// file carries signatures and every one is intact, else 1.
int verify_files(const std::vector<std::filesystem::path>& files);

}  // namespace vardelle::batch
