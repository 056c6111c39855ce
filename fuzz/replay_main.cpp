// The fuzz targets outside the fuzz build: each file named on the command
// line (or held by a folder named there) is fed once to the target. CTest
// runs every target over its seed corpus and the inputs that once found a
// fault, so the faults stay mended in the ordinary builds.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_check.h"

namespace {

const char* current = "";

void Report(int sig) {
    // Only async-signal-safe calls from here on.
    const char prefix[] = "fuzz replay: the target failed on ";
    (void)!write(2, prefix, sizeof prefix - 1);
    (void)!write(2, current, std::strlen(current));
    (void)!write(2, "\n", 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGABRT, Report);
    std::signal(SIGSEGV, Report);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else if (std::filesystem::exists(p)) {
            files.push_back(p);
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& f : files) {
        names.push_back(f.string());
        current = names.back().c_str();
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("fuzz replay: %zu inputs, none failed\n", files.size());
    return files.empty() ? 1 : 0;
}
