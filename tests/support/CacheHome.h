// The user's cache folder, where an overwrite in place keeps its copies of old bytes
// ($XDG_CACHE_HOME/orvelin; %LOCALAPPDATA%\Orvelin on Windows), put in a test's folder for as
// long as this lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace orvelin::test {

class TCacheHome {
public:
#ifdef _WIN32
    explicit TCacheHome(const std::filesystem::path& at) {
        if (const wchar_t* old = ::_wgetenv(kVariable)) old_ = old;
        ::_wputenv_s(kVariable, at.wstring().c_str());
    }
    ~TCacheHome() {
        ::_wputenv_s(kVariable, old_ ? old_->c_str() : L"");
    }
#else
    explicit TCacheHome(const std::filesystem::path& at) {
        if (const char* old = std::getenv(kVariable)) old_ = old;
        ::setenv(kVariable, at.c_str(), 1);
    }
    ~TCacheHome() {
        if (old_)
            ::setenv(kVariable, old_->c_str(), 1);
        else
            ::unsetenv(kVariable);
    }
#endif
    TCacheHome(const TCacheHome&) = delete;
    TCacheHome& operator=(const TCacheHome&) = delete;

    // The spool folder in it.
    static std::filesystem::path Spool(const std::filesystem::path& at) {
        return at / kFolder;
    }

private:
#ifdef _WIN32
    static constexpr const wchar_t* kVariable = L"LOCALAPPDATA";
    static constexpr const char* kFolder = "Orvelin";
    std::optional<std::wstring> old_;
#else
    static constexpr const char* kVariable = "XDG_CACHE_HOME";
    static constexpr const char* kFolder = "orvelin";
    std::optional<std::string> old_;
#endif
};

} // namespace orvelin::test
