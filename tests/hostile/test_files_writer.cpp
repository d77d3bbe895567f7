// The one writer of files: a table of hostile targets (symbolic links, existing files,
// pre-existing temporary-looking names, directories) and interrupted or failed writes.  In
// every case the target ends either as the complete new file or exactly as it was, nothing
// a link pointed to is touched, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "common/files.hpp"
#include "hostile_files_support.hpp"

extern char **environ;

namespace {

using namespace hostile_files;
using telva::files::Problem;
using telva::files::Status;
using telva::files::Writer;

enum class After {
    written,  // the target holds the new text
    as_was,   // the target is as the set-up left it (absent stays absent)
};

struct WriterCase {
    const char *name;
    std::function<void(const std::string &dir)> setup;  // makes the hostile state in dir
    std::string target;                                  // relative to dir
    Status open_status;                                  // what Writer::open gives
    bool commit;                                         // commit (else destroyed unwritten)
    After after;
};

const std::string kNew = "the new content\n";
const std::string kOld = "the old content\n";

const WriterCase kWriterCases[] = {
    {"new_target", [](const std::string &) {}, "out.csv", Status::ok, true, After::written},
    {"existing_target_replaced", [](const std::string &d) { put(d + "/out.csv", kOld); }, "out.csv",
     Status::ok, true, After::written},
    {"existing_target_not_committed", [](const std::string &d) { put(d + "/out.csv", kOld); },
     "out.csv", Status::ok, false, After::as_was},
    {"absent_target_not_committed", [](const std::string &) {}, "out.csv", Status::ok, false,
     After::as_was},
    // The old writers' temporary names, made links to the input: never written through.
    {"part_name_links_to_input",
     [](const std::string &d) {
         put(d + "/in.csv", kOld);
         link(d + "/in.csv", d + "/out.csv.part");
         link(d + "/in.csv", d + "/out.csv.rejects.csv.part");
     },
     "out.csv", Status::ok, true, After::written},
    {"users_own_part_file", [](const std::string &d) { put(d + "/out.csv.part", kOld); }, "out.csv",
     Status::ok, true, After::written},
    // A target that is a link: the link is replaced, the file it names is not written.
    {"target_is_link_to_input",
     [](const std::string &d) {
         put(d + "/in.csv", kOld);
         link(d + "/in.csv", d + "/out.csv");
     },
     "out.csv", Status::ok, true, After::written},
    {"target_is_dangling_link", [](const std::string &d) { link(d + "/nowhere", d + "/out.csv"); },
     "out.csv", Status::ok, true, After::written},
    {"target_is_directory", [](const std::string &d) { fs::create_directory(d + "/out.csv"); },
     "out.csv", Status::directory, false, After::as_was},
    {"directory_missing", [](const std::string &) {}, "no/such/out.csv", Status::not_found, false,
     After::as_was},
    {"non_utf8_name", [](const std::string &) {}, "out-\xff\xfe.csv", Status::ok, true, After::written},
};

TEST(FilesWriter, HostileTargets) {
    for (const WriterCase &c : kWriterCases) {
        TempDir tmp;
        const std::string dir = tmp.path().string();
        c.setup(dir);
        const auto before = snapshot(dir);
        const std::string target = dir + "/" + c.target;
        {
            Writer w;
            Problem why;
            ASSERT_EQ(w.open(target, &why), c.open_status) << c.name << ": " << why.message;
            if (c.open_status != Status::ok) {
                EXPECT_NE(why.message.find(target), std::string::npos) << c.name << ": " << why.message;
                EXPECT_FALSE(w.is_open()) << c.name;
            } else {
                EXPECT_EQ(w.write(kNew.substr(0, 4), &why), Status::ok) << c.name;
                EXPECT_EQ(w.write(kNew.substr(4), &why), Status::ok) << c.name;
                if (c.commit) {
                    EXPECT_EQ(w.commit(&why), Status::ok) << c.name << ": " << why.message;
                }
            }
        }
        // Every file of the set-up other than the target is as it was (links and what they
        // point to alike), and nothing else was added.
        auto after = snapshot(dir);
        for (const auto &[name, content] : before) {
            if (dir + "/" + name == target) continue;
            ASSERT_TRUE(after.count(name)) << c.name << ": " << name << " removed";
            EXPECT_EQ(after[name], content) << c.name << ": " << name << " changed";
        }
        for (const auto &[name, content] : after) {
            if (dir + "/" + name == target) continue;
            EXPECT_TRUE(before.count(name)) << c.name << ": " << name << " left behind";
        }
        if (c.after == After::written) {
            struct stat st {};
            ASSERT_EQ(::lstat(target.c_str(), &st), 0) << c.name;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name << ": the target is a regular file, not a link";
            EXPECT_EQ(get(target), kNew) << c.name;
        } else {
            const auto it = before.find(c.target);
            if (it == before.end()) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << c.name;
            } else {
                EXPECT_EQ(after[c.target], it->second) << c.name;
            }
        }
    }
}

// The temporary file lives beside the target under a fresh name, and a writer's state after
// each failure: the temporary file gone, the target as it was.
TEST(FilesWriter, TemporaryFileBesideTarget) {
    TempDir tmp;
    const std::string target = tmp.file("out.bin");
    put(target, kOld);
    Writer a, b;
    ASSERT_EQ(a.open(target), Status::ok);
    ASSERT_EQ(b.open(target), Status::ok);
    EXPECT_NE(a.temporary_path(), b.temporary_path());
    EXPECT_EQ(fs::path(a.temporary_path()).parent_path(), tmp.path());
    EXPECT_TRUE(fs::exists(a.temporary_path()));
    // Seek and positioned writes: a header written last, as the converter does.
    ASSERT_EQ(a.seek(4), Status::ok);
    ASSERT_EQ(a.write("data", 4), Status::ok);
    ASSERT_EQ(a.write_at("HEAD", 4, 0), Status::ok);
    const std::string a_temp = a.temporary_path();
    ASSERT_EQ(a.commit(), Status::ok);
    EXPECT_FALSE(fs::exists(a_temp));
    EXPECT_EQ(get(target), "HEADdata");
    // b's temporary file was not disturbed by a's commit; removing it leaves a's result.
    const std::string b_temp = b.temporary_path();
    b.discard();
    EXPECT_FALSE(fs::exists(b_temp));
    EXPECT_EQ(get(target), "HEADdata");
    EXPECT_EQ(b.write("x", 1), Status::not_open);
}

// A temporary file replaced by a link while it is written: the commit refuses, the target and
// what the link names stay as they were.
TEST(FilesWriter, TemporaryReplacedWhileWritten) {
    TempDir tmp;
    const std::string target = tmp.file("out.bin"), victim = tmp.file("victim");
    put(target, kOld);
    put(victim, kOld);
    Writer w;
    ASSERT_EQ(w.open(target), Status::ok);
    ASSERT_EQ(w.write(kNew), Status::ok);
    ASSERT_EQ(::unlink(w.temporary_path().c_str()), 0);
    link(victim, w.temporary_path());
    Problem why;
    EXPECT_EQ(w.commit(&why), Status::write_failed);
    EXPECT_NE(why.message.find("replaced"), std::string::npos) << why.message;
    EXPECT_EQ(get(target), kOld);
    EXPECT_EQ(get(victim), kOld);
}

// Failures of the system during the write, in a child process: a file-size limit makes the
// write fail (EFBIG), and a signal handler removes what a killed writer had made.
TEST(FilesWriter, FailedWriteAndInterruption) {
    TempDir tmp;
    const std::string target = tmp.file("out.bin");
    put(target, kOld);
    const int rc = in_child(10, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 90;
        Writer w;
        if (w.open(target) != Status::ok) return 91;
        const std::string big(4096, 'x');
        Problem why;
        if (w.write(big, &why) != Status::write_failed) return 92;
        if (why.message.find(tmp.path().string()) == std::string::npos) return 93;
        if (w.is_open()) return 94;  // a failure ends the writer
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(get(target), kOld);
    EXPECT_EQ(snapshot(tmp.path().string()).size(), 1u) << "no temporary file left";

    const int rc2 = in_child(10, [&] {
        std::signal(SIGTERM, [](int) {
            telva::files::remove_pending_writes();
            _exit(7);
        });
        Writer w;
        if (w.open(target) != Status::ok || w.write(kNew) != Status::ok) return 95;
        ::raise(SIGTERM);
        return 96;
    });
    EXPECT_EQ(rc2, 7);
    EXPECT_EQ(get(target), kOld);
    EXPECT_EQ(snapshot(tmp.path().string()).size(), 1u) << "no temporary file left";
}

#ifdef TELVAC_DE405_PATH
// The converter interrupted while it writes (SIGINT with its data coming from a pipe): its
// temporary file is removed, and the output it would have replaced is as it was.
TEST(FilesWriter, ConverterInterruptedMidWay) {
    TempDir tmp;
    const std::string dir = tmp.path().string();
    const std::string out = tmp.file("out.bin"), fifo = tmp.file("data.fifo");
    put(out, kOld);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string header = std::string(TELVAC_SOURCE_DIR) + "/data/de405/header.405";
    const std::string data = get(std::string(TELVAC_SOURCE_DIR) + "/data/de405/ascp2000.405").substr(0, 20000);
    const int rc = in_child(20, [&] {
        std::string exe = TELVAC_DE405_PATH, o = out, h = header, f = fifo;
        char *argv[] = {exe.data(), o.data(), h.data(), f.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ) != 0) return 80;
        posix_spawn_file_actions_destroy(&fa);
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // the converter has made its file by now
        if (fd < 0) return 81;
        if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) return 82;
        // The temporary file is there while the converter waits for more data.
        bool seen = false;
        for (int i = 0; i < 200 && !seen; ++i) {
            seen = snapshot(dir).size() > 2;
            if (!seen) usleep(10000);
        }
        ::kill(pid, SIGINT);
        int st = 0;
        waitpid(pid, &st, 0);
        ::close(fd);
        if (!seen) return 83;
        return WIFSIGNALED(st) && WTERMSIG(st) == SIGINT ? 0 : 84;
    });
    EXPECT_EQ(rc, 0);
    const auto after = snapshot(dir);
    EXPECT_EQ(after.size(), 2u) << "only the output and the pipe are left";
    EXPECT_EQ(get(out), kOld);
}
#endif

}  // namespace
