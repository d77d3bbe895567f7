// The special-file table against every reader of files: the opener itself, the leap-second
// table, the Earth-orientation series (C and telvac_now --eop), the ephemeris loader and the
// converter's header and data.  Each case runs in a child process under a time limit, so a
// reader that hangs fails its case instead of blocking the run, and one that crashes or lets
// an exception out fails it too.  A refusal of the file names its path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/files.hpp"
#include "convert.hpp"
#include "hostile_files_support.hpp"
#include "telva.h"
#include "telva_civil.h"
#include "telva_minor.h"

extern char **environ;

namespace {

using namespace hostile_files;

constexpr unsigned kCaseSeconds = 20;  // far above any case, also under valgrind

const std::string kSource = TELVAC_SOURCE_DIR;

// What a reader made of a file.
enum class Outcome {
    accepted = 0,       // read and used
    file_refused = 1,   // refused as a file (cannot be opened or read), with the path named
    content_refused = 2,  // opened and read, and its content refused
    wrong = 3,          // anything else: a status of neither kind, or an unnamed path
};

const char *outcome_name(int o) {
    switch (o) {
    case 0: return "accepted";
    case 1: return "refused as a file";
    case 2: return "content refused";
    case 3: return "a wrong status or an unnamed path";
    default: return "crashed, hung or threw";
    }
}

// A small valid file of each kind, for the name that is not UTF-8.
std::string good_eop() {
    return "  header\n"
           "2000   1   1  51544   0.043282   0.377909   0.3554408   0.0009\n"
           "2000   1   2  51545   0.043084   0.378370   0.3546048   0.0008\n";
}
std::string first_lines(const std::string &path, int n) {
    std::ifstream in(path);
    std::string line, out;
    for (int i = 0; i < n && std::getline(in, line); ++i) out += line + "\n";
    return out;
}

struct Reader {
    const char *name;
    bool streams;                             // takes a FIFO or a device as a stream
    std::function<void(const std::string &)> make_good;  // writes content it accepts
    std::function<Outcome(const std::string &)> read;     // in the child
};

Outcome named(bool refused_as_file, const std::string &message, const std::string &path) {
    if (!refused_as_file) return Outcome::wrong;
    return message.find(path) != std::string::npos ? Outcome::file_refused : Outcome::wrong;
}

Outcome civil_status(short st, const std::string &path) {
    if (st == TELVA_CIVIL_OK) return Outcome::accepted;
    if (st == TELVA_CIVIL_BAD_FILE) return Outcome::content_refused;
    return named(st == TELVA_CIVIL_CANNOT_OPEN, civil_last_message(), path);
}

// Runs a program with its standard error captured; the exit status or -1.
int run_program(std::vector<std::string> args, std::string &err) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

const std::vector<Reader> &readers() {
    static const std::vector<Reader> r = {
        {"files::Reader", false, [](const std::string &p) { put(p, "text\n"); },
         [](const std::string &p) {
             telva::files::Reader f;
             telva::files::Problem why;
             if (f.open(p, &why) == telva::files::Status::ok) return Outcome::accepted;
             return named(true, why.message, p);
         }},
        {"files::read_file", false, [](const std::string &p) { put(p, "text\n"); },
         [](const std::string &p) {
             std::string text;
             telva::files::Problem why;
             if (telva::files::read_file(p, 1 << 20, text, &why) == telva::files::Status::ok)
                 return text == "text\n" ? Outcome::accepted : Outcome::wrong;
             return named(true, why.message, p);
         }},
        {"civil_use_leap_table", false,
         [](const std::string &p) { put(p, get(kSource + "/data/leap-seconds.list")); },
         [](const std::string &p) { return civil_status(civil_use_leap_table(p.c_str()), p); }},
        {"eop_load", false, [](const std::string &p) { put(p, good_eop()); },
         [](const std::string &p) { return civil_status(eop_load(p.c_str()), p); }},
        {"Initialize_Ephemeris", false,
         [](const std::string &p) { fs::copy_file(TELVAC_EPHEMERIS_BUILD_PATH, p); },
         [](const std::string &p) {
             testing::internal::CaptureStdout();
             const int st = Initialize_Ephemeris(p.c_str());
             const std::string out = testing::internal::GetCapturedStdout();
             if (st == TELVA_EPH_LOAD_OK) return Outcome::accepted;
             if (st == TELVA_EPH_LOAD_OPEN_OR_DENUM && out == "\n Unable to open ephemeris file: " + p + ".\n")
                 return Outcome::file_refused;
             return st > TELVA_EPH_LOAD_OPEN_OR_DENUM ? Outcome::content_refused : Outcome::wrong;
         }},
        {"converter header", false, [](const std::string &p) { put(p, get(kSource + "/data/de405/header.405")); },
         [](const std::string &p) {
             TempDir out;
             const std::string data = out.file("one.405");
             put(data, first_lines(kSource + "/data/de405/ascp2000.405", 341));
             const auto r = telva::de405::convert_files(p, {data}, out.file("out.bin"));
             if (r.status == telva::de405::Status::ok) return Outcome::accepted;
             if (r.status == telva::de405::Status::bad_header) return Outcome::content_refused;
             return named(r.status == telva::de405::Status::io_error, r.message, p);
         }},
        {"converter data", true,
         [](const std::string &p) { put(p, first_lines(kSource + "/data/de405/ascp2000.405", 341)); },
         [](const std::string &p) {
             TempDir out;
             const auto r = telva::de405::convert_files(kSource + "/data/de405/header.405", {p}, out.file("out.bin"));
             if (r.status == telva::de405::Status::ok) return Outcome::accepted;
             if (r.status == telva::de405::Status::bad_data) return Outcome::content_refused;
             return named(r.status == telva::de405::Status::io_error, r.message, p);
         }},
        {"telva_minor_field_read", false,
         [](const std::string &p) {
             telva_context *ctx = telva_context_new(TELVAC_EPHEMERIS_BUILD_PATH);
             telva_minor_elements el{};
             std::snprintf(el.name, sizeof el.name, "one");
             el.epoch_tdb = 2459800.5;
             el.q = 2.5;
             el.e = 0.1;
             el.i = 10.0;
             el.tp = 2459700.5;
             el.H = el.G = el.M1 = el.K1 = NAN;
             telva_minor_field_index *idx =
                 telva_minor_field_build(ctx, &el, 1, TELVA_MINOR_TWO_BODY, 2459800.5, 2459801.5, nullptr, 1, nullptr);
             telva_minor_field_write(idx, p.c_str(), nullptr, 0);
             telva_minor_field_free(idx);
             telva_context_free(ctx);
         },
         [](const std::string &p) {
             int st = 0;
             char why[512] = "";
             telva_minor_field_index *idx = telva_minor_field_read(p.c_str(), 1, &st, why, sizeof why);
             telva_minor_field_free(idx);
             if (idx) return Outcome::accepted;
             if (st > 0) return Outcome::content_refused;
             return named(true, why, p);
         }},
#ifdef TELVAC_NOW_PATH
        {"telvac_now --eop", false, [](const std::string &p) { put(p, good_eop()); },
         [](const std::string &p) {
             std::string err;
             const int rc = run_program({TELVAC_NOW_PATH, "--utc", "2000-01-01T12:00:00Z", "--objects", "sun",
                                         "--eop", p}, err);
             if (rc == 0) return Outcome::accepted;
             if (rc != 1) return Outcome::wrong;
             if (err.find("cannot use the EOP file " + p) == std::string::npos) return Outcome::wrong;
             return err.find("cannot read") != std::string::npos ? named(true, err, p) : Outcome::content_refused;
         }},
#endif
    };
    return r;
}

struct Special {
    const char *name;
    std::function<std::string(const TempDir &)> make;  // returns the path to read
    bool good;         // holds content the reader accepts
    bool stream;       // readable as a stream (by a reader that takes streams)
    bool needs_user;   // meaningless for root (who reads any file)
};

const Special kSpecials[] = {
    {"fifo", [](const TempDir &d) { const auto p = d.file("fifo"); mkfifo(p.c_str(), 0600); return p; }, false,
     true, false},
    {"directory", [](const TempDir &d) { const auto p = d.file("dir"); fs::create_directory(p); return p; }, false,
     false, false},
    {"dev_zero", [](const TempDir &d) { const auto p = d.file("zero"); link("/dev/zero", p); return p; }, false,
     true, false},
    {"symlink_loop",
     [](const TempDir &d) {
         link(d.file("b"), d.file("a"));
         link(d.file("a"), d.file("b"));
         return d.file("a");
     },
     false, false, false},
    {"nonexistent", [](const TempDir &d) { return d.file("no-such-file"); }, false, false, false},
    {"unreadable", [](const TempDir &d) { const auto p = d.file("secret"); put(p, "x"); chmod(p.c_str(), 0); return p; },
     false, false, true},
    {"non_utf8_name", [](const TempDir &d) { return d.file("good-\xff\xfe\x80.txt"); }, true, false, false},
};

TEST(FilesReaders, SpecialFilesAgainstEveryReader) {
    for (const Reader &r : readers()) {
        for (const Special &s : kSpecials) {
            if (s.needs_user && geteuid() == 0) continue;  // root reads a file of mode 000
            TempDir dir;
            const std::string path = s.make(dir);
            if (s.good) r.make_good(path);
            const Outcome want = s.good ? Outcome::accepted
                                 : s.stream && r.streams ? Outcome::content_refused
                                                         : Outcome::file_refused;
            const std::string name = std::string(r.name) + " / " + s.name;
            const int got = in_child(kCaseSeconds, [&] {
                // A reader that takes a FIFO as a stream gets a writer, as a pipe would have.
                std::thread feeder;
                if (r.streams && std::string(s.name) == "fifo") {
                    feeder = std::thread([path] {
                        const int fd = ::open(path.c_str(), O_WRONLY);
                        if (fd >= 0) {
                            (void)!::write(fd, "not an ephemeris\n", 17);
                            ::close(fd);
                        }
                    });
                }
                const int o = static_cast<int>(r.read(path));
                if (feeder.joinable()) feeder.join();
                return o;
            }, name);
            EXPECT_EQ(got, static_cast<int>(want))
                << name << ": " << outcome_name(got) << ", want " << outcome_name(static_cast<int>(want));
        }
    }
}

// Caps: a file larger than its format can be is refused before it is read, and so is one
// that grows past the cap while it is read.
TEST(FilesReaders, SizeCaps) {
    TempDir dir;
    const std::string big = dir.file("big");
    {
        std::ofstream(big) << "x";
        fs::resize_file(big, 200u << 20);  // sparse: no disk used
    }
    std::string text;
    telva::files::Problem why;
    EXPECT_EQ(telva::files::read_file(big, 1 << 20, text, &why), telva::files::Status::too_large);
    EXPECT_NE(why.message.find(big), std::string::npos) << why.message;
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(civil_use_leap_table(big.c_str()), TELVA_CIVIL_CANNOT_OPEN);
    EXPECT_NE(std::string(civil_last_message()).find(big), std::string::npos);
    EXPECT_EQ(eop_load(big.c_str()), TELVA_CIVIL_CANNOT_OPEN);

    const std::string small = dir.file("small");
    put(small, "0123456789");
    EXPECT_EQ(telva::files::read_file(small, 10, text), telva::files::Status::ok);
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(telva::files::read_file(small, 9, text), telva::files::Status::too_large);

    // A reader with a cap counts what it reads: a stream has no size to check first.
    telva::files::Reader r;
    ASSERT_EQ(r.open("/dev/zero", nullptr, 4096, telva::files::Accept::regular_or_stream), telva::files::Status::ok);
    EXPECT_TRUE(r.is_stream());
    char buf[4096];
    std::size_t got = 0;
    EXPECT_EQ(r.read_some(buf, sizeof buf, &got), telva::files::Status::ok);
    EXPECT_EQ(r.read_some(buf, 1, &got), telva::files::Status::too_large);
}

// The descriptor is close-on-exec and the open did not wait; the status names are stable.
TEST(FilesReaders, DescriptorFlagsAndNames) {
    TempDir dir;
    const std::string p = dir.file("f");
    put(p, "abc");
    telva::files::Reader r;
    ASSERT_EQ(r.open(p), telva::files::Status::ok);
    EXPECT_TRUE(fcntl(r.fd(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(r.size(), 3u);
    char buf[3];
    EXPECT_EQ(r.read_at(buf, 3, 0), telva::files::Status::ok);
    EXPECT_EQ(std::string(buf, 3), "abc");
    telva::files::Problem why;
    EXPECT_EQ(r.read_at(buf, 3, 1, &why), telva::files::Status::read_failed);
    EXPECT_NE(why.message.find("ends before"), std::string::npos);
    telva::files::Reader moved = std::move(r);
    EXPECT_FALSE(r.is_open());
    EXPECT_TRUE(moved.is_open());
    EXPECT_EQ(r.open(nullptr, &why), telva::files::Status::bad_name);
    EXPECT_STREQ(telva::files::status_name(telva::files::Status::not_regular), "not_regular");
    EXPECT_STREQ(telva::files::status_name(telva::files::Status::symlink_loop), "symlink_loop");
}

}  // namespace
