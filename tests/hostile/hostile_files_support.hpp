// Helpers of the hostile-file tables: temporary folders, small files, a folder's snapshot,
// and running a case in a child process under a time limit (a hang fails the case instead
// of blocking the run).
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace hostile_files {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "telvac-files-XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) {
            fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline void put(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void link(const std::string &to, const std::string &at) { fs::create_symlink(to, at); }

// Every entry of a folder (not recursive): a link as "-> target", a regular file as its
// content, a folder as "<dir>", anything else (a FIFO) as "<special>", never opened.
inline std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> m;
    for (const auto &e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink()) m[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) m[name] = "<dir>";
        else if (e.is_regular_file()) m[name] = get(e.path().string());
        else m[name] = "<special>";
    }
    return m;
}

// Runs body in a forked child that the alarm ends after seconds; returns body's result, or
// -SIGALRM (and a failure) when the child did not finish, -signal when a signal ended it.
inline int in_child(unsigned seconds, const std::function<int()> &body, const std::string &name = "") {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGALRM, SIG_DFL);
        alarm(seconds);
        int rc = 100;
        try {
            rc = body();
        } catch (...) {
            rc = 101;  // an exception reached the case
        }
        std::fflush(nullptr);
        _exit(rc);
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFSIGNALED(st)) {
        if (WTERMSIG(st) == SIGALRM) ADD_FAILURE() << name << ": did not finish in " << seconds << " s";
        return -WTERMSIG(st);
    }
    return WEXITSTATUS(st);
}

}  // namespace hostile_files
