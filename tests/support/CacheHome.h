// The user's cache folder, where an overwrite in place keeps its copies of old bytes
// ($XDG_CACHE_HOME/orvelin), put in a test's folder for as long as this lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace orvelin::test {

class TCacheHome {
public:
    explicit TCacheHome(const std::filesystem::path& at) {
        if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
        ::setenv("XDG_CACHE_HOME", at.c_str(), 1);
    }
    ~TCacheHome() {
        if (old_)
            ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }
    TCacheHome(const TCacheHome&) = delete;
    TCacheHome& operator=(const TCacheHome&) = delete;

    // The spool folder in it.
    static std::filesystem::path Spool(const std::filesystem::path& at) { return at / "orvelin"; }

private:
    std::optional<std::string> old_;
};

} // namespace orvelin::test
