// Rewrites every .php file under a folder with its own bytes, each through a temporary file
// beside it renamed over it (permission bits kept), with N threads; one syncfs at the end. The
// baseline tools/conv-bench.sh times the converter's in-place run against:
//   replace-in-place THREADS FOLDER
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int threads = std::atoi(argv[1]);
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[2]))
        if (e.is_regular_file() && e.path().extension() == ".php") files.push_back(e.path());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        std::string data;
        for (std::size_t i; (i = next++) < files.size();) {
            const std::string& path = files[i];
            const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (in < 0 || ::fstat(in, &st) != 0) {
                failed = true;
                continue;
            }
            data.resize(static_cast<std::size_t>(st.st_size));
            const bool read = ::read(in, data.data(), data.size()) == st.st_size;
            ::close(in);
            const std::string temporary = path + ".tmp";
            const int out =
                ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (!read || out < 0) {
                failed = true;
                continue;
            }
            const bool ok = ::write(out, data.data(), data.size()) == st.st_size &&
                            ::fchmod(out, st.st_mode & 07777) == 0;
            if (::close(out) != 0 || !ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
                ::unlink(temporary.c_str());
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    const int fd = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) failed = true;
    return failed ? 1 : 0;
}
