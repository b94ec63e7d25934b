// A fresh folder per test, removed afterwards, with small helpers for files in it.
#pragma once

#include "support/Corpus.h"

#include <QString>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace orvelin::test {

class TTempDir {
public:
    TTempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("orvelin-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Names of everything in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// The path as the program names it: UTF-8 (on Windows too, where its chars are ANSI).
inline QString Q(const std::filesystem::path& p) {
    const std::u8string utf8 = p.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()),
                             static_cast<qsizetype>(utf8.size()));
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace orvelin::test
