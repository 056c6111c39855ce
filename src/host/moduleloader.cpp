#include "host/moduleloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace orcev {

TModuleLoader::TModuleLoader(std::vector<std::string> folders) : folders_(std::move(folders)) {}

// Libraries are left open: a module's widgets and handlers may still be in
// use while the process shuts down, and unloading under them would crash.
TModuleLoader::~TModuleLoader() = default;

std::string TModuleLoader::ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

void* TModuleLoader::Open(const std::string& library, std::string& error) {
    for (auto& [name, handle] : open_)
        if (name == library)
            return handle;

    std::string firstError;
    auto attempt = [&](const std::string& path) -> void* {
        dlerror();
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h && firstError.empty()) {
            const char* e = dlerror();
            firstError = e ? e : (path + ": cannot be opened");
        }
        return h;
    };
    void* handle = nullptr;
    // A name with a slash is a path of its own and is not searched for.
    if (library.find('/') != std::string::npos) {
        handle = attempt(library);
    } else {
        for (const auto& folder : folders_) {
            auto path = std::filesystem::path(folder) / library;
            std::error_code ec;
            if (!std::filesystem::exists(path, ec))
                continue;
            // A file that is there but does not load is the error to report.
            handle = attempt(path.string());
            if (handle)
                break;
        }
        if (!handle) {
            std::string found = firstError;
            firstError.clear();
            handle = attempt(library);
            if (!handle && !found.empty())
                firstError = found;
        }
    }
    if (!handle) {
        error = firstError;
        return nullptr;
    }
    open_.emplace_back(library, handle);
    return handle;
}

TModuleLoader::TResult TModuleLoader::Run(const std::string& library, const std::string& entry) {
    TResult r;
    void* handle = Open(library, r.Error);
    if (!handle)
        return r;
    r.Loaded = true;
    dlerror();
    void* sym = dlsym(handle, entry.c_str());
    if (!sym) {
        const char* e = dlerror();
        r.Error = e ? e : (library + ": undefined symbol: " + entry);
        return r;
    }
    auto fn = reinterpret_cast<void (*)()>(sym);
    r.Ok = true;
    fn();
    return r;
}

}  // namespace orcev
