#pragma once

#include <string>
#include <vector>

namespace orcev {

// Loads a screen module (a shared library exporting `extern "C" void
// IniProc()`) and calls its entry. A library stays loaded once it was opened,
// so a second call finds the same copy and its process-wide state; its
// start-up runs once per load, as the module expects.
class TModuleLoader {
public:
    // The folders searched, in order, before the system's own library path:
    // the program's folder and its ../lib.
    explicit TModuleLoader(std::vector<std::string> folders);
    ~TModuleLoader();
    TModuleLoader(const TModuleLoader&) = delete;
    TModuleLoader& operator=(const TModuleLoader&) = delete;

    struct TResult {
        bool Ok = false;
        bool Loaded = false;  // the library opened; when not Ok, its entry is missing
        std::string Error;    // the loader's text (dlerror) when not Ok
    };

    // Finds `library`, opens it unless it is open already, looks up `entry`
    // and calls it. Exceptions thrown by the entry pass to the caller.
    TResult Run(const std::string& library, const std::string& entry);

    // The folder of the running program (/proc/self/exe), empty when unknown.
    static std::string ProgramFolder();

private:
    void* Open(const std::string& library, std::string& error);

    std::vector<std::string> folders_;
    std::vector<std::pair<std::string, void*>> open_;
};

}  // namespace orcev
