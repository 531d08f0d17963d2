#pragma once

// Seed inputs of a fuzz target, written by the target itself so that they follow the encoders:
//   CORVO_FUZZ_WRITE_SEEDS=<folder> ./fuzz_X
// writes every seed as <folder>/<name> and exits. The folders in the repository were made that way.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace CorvoFuzz {

using Seeds = std::vector<std::pair<std::string, std::string>>;

inline void writeSeedsIfAsked(const Seeds& seeds)
{
    const char* folder = std::getenv("CORVO_FUZZ_WRITE_SEEDS");
    if (!folder)
        return;
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(folder) + "/" + name;
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    std::exit(0);
}

// A finding: the decoder returned something that breaks its own promise.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace CorvoFuzz
