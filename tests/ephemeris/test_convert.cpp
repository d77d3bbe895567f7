// The ASCII-to-binary converter: the bundled binary file against the ASCII numbers, the seam
// between two data files, and each refusal.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <sstream>
#include <thread>

#include "convert.hpp"
#include "ephem_test_support.hpp"

// Allocation failure on demand: when g_fail_after is armed (>= 0), the allocation that brings
// it to zero throws std::bad_alloc, once.  Off (-1) for everything but the one test below.
std::atomic<long> g_fail_after{-1};

// The counter lets as many allocations pass as its armed value and fails the next one. Armed with
// 2, two calls bring it from 2 to 0, the third sees 0 and throws. That last fetch_sub leaves -1,
// which disarms the counter, so the code that handles the exception can allocate again.
void *operator new(std::size_t n) {
    if (g_fail_after.load(std::memory_order_relaxed) >= 0 && g_fail_after.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory here, while operator new
    // must return a usable pointer for a size of zero. One byte is asked for instead.
    if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Not inlined: the compiler would otherwise pair a free() here with the new-expressions it
// sees and warn of a mismatch that the replacement above makes correct.
__attribute__((noinline)) void operator delete(void *p) noexcept { std::free(p); }
// Compilers may call the sized form when they know the object's size. It must end in free() like
// the unsized one, since the memory came from malloc.
__attribute__((noinline)) void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ephem_test;
using telva::de405::Status;

// Ends in a slash, so a file name is appended directly.
const std::string kAsciiDir = std::string(TELVAC_SOURCE_DIR) + "/data/de405/";

// Built from a byte range, not from a C string, so NUL bytes and carriage returns in the file
// survive.
std::string read_text(const std::string &path) {
    const auto b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// getline drops each '\n', and a final newline yields no extra empty line. A carriage return would
// stay at the end of its line. Code that puts lines together again has to add the '\n' itself.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The numbers of an ASCII data text, parsed here with strtod (D exponents made E).
std::vector<std::vector<double>> ascii_records(const std::string &text) {
    std::vector<std::vector<double>> recs;
    const auto lines = lines_of(text);
    for (std::size_t i = 0; i + 340 < lines.size() + 1; i += 341) {
        std::vector<double> rec;
        // A record is 341 lines: the line at i with its number and count, then 340 lines of
        // numbers. Starting at i + 1 skips the first.
        for (std::size_t l = i + 1; l <= i + 340; ++l) {
            std::string s = lines[l];
            // strtod does not know the Fortran exponent letter: "0.5D+01" would stop at the D and
            // give 0.5 instead of 5.
            for (char &c : s) if (c == 'D') c = 'E';
            std::istringstream in(s);
            std::string tok;
            while (in >> tok) rec.push_back(std::strtod(tok.c_str(), nullptr));
        }
        // Three numbers on each of 340 lines make 1020, more than the 1018 coefficients of a
        // record; the resize cuts off the padding so that records compare by their real contents.
        rec.resize(kRec);
        recs.push_back(rec);
    }
    return recs;
}

// Records first..last (1-based) of a data text, as text.
std::string record_lines(const std::vector<std::string> &lines, int first, int last) {
    std::string out;
    for (int r = first; r <= last; ++r) {
        // Record r starts at index (r - 1) * 341, so record 2 begins at lines[341]. Nothing checks
        // the upper end: the caller must ask for records that the text holds.
        for (int l = 0; l < 341; ++l) out += lines[(r - 1) * 341 + l] + "\n";
    }
    return out;
}

// Gives each test the header text and the data text that begins in 2000, whole and split into
// lines. Tests build their inputs by cutting records out of lines_ or by editing copies, and pass
// them through run(), so the loaded texts stay unchanged.
class Convert : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, leaving the members empty, and gtest then does not
        // run the test body. A derived SetUp goes on, though, and must check for the skip itself.
        if (!fs::exists(kAsciiDir + "header.405")) GTEST_SKIP() << "no ASCII files in " << kAsciiDir;
        header_ = read_text(kAsciiDir + "header.405");
        a2000_ = read_text(kAsciiDir + "ascp2000.405");
        lines_ = lines_of(a2000_);
    }
    // Converts in memory and hands back the result, with the written bytes if out_bytes is given.
    // Each test that goes through here also checks that a refusal has put nothing into the stream,
    // so the converter may not write the header before it has accepted the data.
    telva::de405::Result run(const std::string &header, const std::vector<std::string> &texts,
                             std::string *out_bytes = nullptr) {
        // The views point into the caller's strings without copying. They are used only inside
        // this call, so temporaries passed as texts live long enough.
        std::vector<std::string_view> views(texts.begin(), texts.end());
        std::ostringstream out;
        auto r = telva::de405::convert_texts(header, views, out);
        if (r.status != Status::ok) {
            EXPECT_TRUE(out.str().empty()) << "a refusal writes nothing";
        }
        if (out_bytes) *out_bytes = out.str();
        return r;
    }
    std::string header_, a2000_;
    std::vector<std::string> lines_;
};

// Compares each double with ==, not with a tolerance: both sides come from the same decimal
// digits, and correct rounding leaves one possible value. The ASCII side is parsed by this file's
// own ascii_records, so a parsing error in the converter cannot cancel itself out.
TEST_F(Convert, BundledFileHoldsTheAsciiNumbersExactly) {
    if (!fs::exists(bundled_path())) GTEST_SKIP() << "bundled ephemeris missing";
    const auto bin = read_bytes(bundled_path());
    // The five files of twenty years, in time order, with their first dates and sizes.
    struct Part {
        const char *name;
        std::size_t records;
        double first;
    };
    constexpr Part kParts[] = {{"ascp1960.405", 229, 2436912.5},
                               {"ascp1980.405", 230, 2444208.5},
                               {"ascp2000.405", 229, 2451536.5},
                               {"ascp2020.405", 229, 2458832.5},
                               {"ascp2040.405", 230, 2466128.5}};
    std::vector<std::vector<std::vector<double>>> parts;
    std::size_t total = 0;
    for (const Part &p : kParts) {
        // The comparison with a std::string compares characters; two const char pointers would
        // compare addresses. The text from 2000 is already loaded by the fixture and is not read
        // again.
        parts.push_back(p.name == std::string("ascp2000.405") ? ascii_records(a2000_)
                                                              : ascii_records(read_text(kAsciiDir + p.name)));
        ASSERT_EQ(parts.back().size(), p.records) << p.name;
        // The first double of a record is the date on which it starts, the second the date on
        // which it ends.
        EXPECT_EQ(parts.back()[0][0], p.first) << p.name;
        total += p.records;
    }
    // One copy of each overlap: consecutive files share one record.
    const std::size_t n = total - (parts.size() - 1);
    // Two header records come before the data, so the file is 1145 records long. This must be an
    // ASSERT: the loops below index into bin on the strength of it.
    ASSERT_EQ(bin.size(), (2 + n) * kRecBytes);
    std::size_t i = 0;
    for (std::size_t f = 0; f < parts.size(); ++f) {
        // i runs on through the binary file while k restarts with each ASCII file. From the second
        // file on k starts at 1, because record 0 was already matched as the last record of the
        // file before.
        for (std::size_t k = (f == 0 ? 0 : 1); k < parts[f].size(); ++k, ++i) {
            const auto rec = data_record(bin, i);
            for (int d = 0; d < kRec; ++d) {
                ASSERT_EQ(rec[d], parts[f][k][d]) << kParts[f].name << " record " << k << " double " << d;
            }
        }
        // The seam: the last record of a file is the first of the next, kept once, and the
        // record after it continues without a gap.
        if (f + 1 < parts.size()) {
            // The inner loop has already moved i past this file, so i - 1 is the shared record and
            // i the first one that only the next file has. For the first seam the shared record
            // starts at 2436912.5 + 228 * 32 = 2444208.5, the first date of the second file.
            EXPECT_EQ(parts[f].back(), parts[f + 1][0]) << kParts[f].name;
            EXPECT_EQ(data_record(bin, i - 1)[0], kParts[f + 1].first) << kParts[f].name;
            EXPECT_EQ(data_record(bin, i - 1)[1], data_record(bin, i)[0]) << kParts[f].name;
        }
    }
    EXPECT_EQ(i, n);

    // Header record: ss from the data, the constants, the triples, the ephemeris number.
    double ss_[3], au, emrat;
    std::int32_t ncon, denum, trip[39];
    // The fields are packed without regard to alignment: 2652 is no multiple of 8, so the doubles
    // have to be copied out with memcpy and cannot be read through a cast pointer.
    std::memcpy(ss_, bin.data() + 2652, 24);
    std::memcpy(&ncon, bin.data() + 2676, 4);
    std::memcpy(&au, bin.data() + 2680, 8);
    std::memcpy(&emrat, bin.data() + 2688, 8);
    // The triples are not contiguous. Twelve of them take 144 bytes from 2696 to 2840, then comes
    // the ephemeris number, and the thirteenth triple follows at 2844.
    std::memcpy(trip, bin.data() + 2696, 144);
    std::memcpy(&denum, bin.data() + 2840, 4);
    std::memcpy(trip + 36, bin.data() + 2844, 12);
    EXPECT_EQ(ss_[0], 2436912.5);
    EXPECT_EQ(ss_[1], 2473488.5);
    EXPECT_EQ(ss_[2], 32.0);
    EXPECT_EQ(ncon, 156);
    EXPECT_EQ(au, 0.149597870691000015E+09);
    EXPECT_EQ(emrat, 0.813005600000000044E+02);
    EXPECT_EQ(denum, 405);
    // Each triple is the 1-based start, the coefficients per component and the number of
    // subintervals. Item 0 starts at 3, after the two dates, and takes 14 * 4 * 3 = 168 doubles,
    // so item 1 starts at 171. Item 11 has two components: 819 + 10 * 4 * 2 = 899. Item 12 ends at
    // 899 - 1 + 10 * 4 * 3 = 1018, the last double of the record.
    const std::int32_t want_trip[39] = {3,   14, 4, 171, 10, 2, 231, 13, 2, 309, 11, 1, 342, 8, 1,
                                        366, 7,  1, 387, 6,  1, 405, 6,  1, 423, 6,  1, 441, 13, 8,
                                        753, 11, 2, 819, 10, 4, 899, 10, 4};
    for (int i = 0; i < 39; ++i) EXPECT_EQ(trip[i], want_trip[i]) << i;
    EXPECT_EQ(std::string(bin.data(), 35), "JPL Planetary Ephemeris DE405/DE405");
    EXPECT_EQ(std::string(bin.data() + 252, 12), "DENUM LENUM ");
    double c[156];
    // The constants fill the start of the second record, in the order of the names at byte 252 of
    // the first.
    std::memcpy(c, bin.data() + kRecBytes, sizeof c);
    EXPECT_EQ(c[0], 405.0);
    EXPECT_EQ(c[6], 149597870.691000015);  // AU is the 7th constant
    // After the 156 constants the rest of the record has to be zeros, so that no leftover memory
    // reaches the file.
    for (int k = 156; k < kRec; ++k) {
        double v;
        std::memcpy(&v, bin.data() + kRecBytes + 8 * k, 8);
        ASSERT_EQ(v, 0.0) << k;
    }
}

// Records 1-2 and 2-3 hold four records but three distinct ones, and with the two header records
// the output is five records long. The last date is the end of record 3, 3 * 32 = 96 days after
// the start of record 1.
TEST_F(Convert, OverlapBetweenFilesIsKeptOnce) {
    std::string bytes;
    const auto r = run(header_, {record_lines(lines_, 1, 2), record_lines(lines_, 2, 3)}, &bytes);
    ASSERT_EQ(r.status, Status::ok) << r.message;
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(bytes.size(), 5 * kRecBytes);
    EXPECT_EQ(r.first, 2451536.5);
    EXPECT_EQ(r.last, 2451536.5 + 96.0);
    // Files that meet without overlapping are accepted too.
    const auto r2 = run(header_, {record_lines(lines_, 1, 2), record_lines(lines_, 3, 3)});
    EXPECT_EQ(r2.status, Status::ok) << r2.message;
    EXPECT_EQ(r2.records, 3);
}

// Each case damages good text in one way and must be refused as bad data, with a message that
// names that very damage and not a follow-on error.
TEST_F(Convert, RefusesBadData) {
    std::string malformed = record_lines(lines_, 1, 2);
    // Swapping one character keeps the line's length and field count, so only the number itself is
    // wrong. If the pattern were not in the text, find would give npos and replace would throw, so
    // the test cannot go on with unaltered text.
    malformed.replace(malformed.find("D+07"), 1, "X");
    std::string short_line = record_lines(lines_, 1, 1);
    // A field is 26 characters wide: two blanks, "0.", 18 digits and a four-character exponent.
    // Taking out the last zero field leaves a line with two numbers instead of three.
    short_line.erase(short_line.rfind("  0."), 26);
    std::string changed_overlap = record_lines(lines_, 2, 3);
    // The dates have the exponent D+07 and stay as they are, so the record still overlaps by date
    // and only the comparison of its coefficients can tell it apart.
    changed_overlap.replace(changed_overlap.find("D+08"), 4, "D+09");
    // A hundred lines are the record line and 99 of its 340 lines of numbers.
    auto first_lines = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += lines_[i] + "\n";
        return out;
    };
    struct Case {
        const char *what;
        std::vector<std::string> texts;
        const char *message_part;
    };
    const std::vector<Case> cases = {
        {"gap", {record_lines(lines_, 1, 1) + record_lines(lines_, 3, 3)}, "gap"},
        {"gap between files", {record_lines(lines_, 1, 1), record_lines(lines_, 3, 3)}, "gap"},
        {"out of order", {record_lines(lines_, 2, 2), record_lines(lines_, 1, 1)}, "out of order"},
        {"malformed number", {malformed}, "malformed number"},
        {"missing number", {short_line}, "expected 3 numbers"},
        {"file ends inside a record", {first_lines(100)}, "ends inside"},
        {"overlap with other coefficients", {record_lines(lines_, 1, 2), changed_overlap}, "other coefficients"},
        {"empty data file", {std::string("\r\n\r\n")}, "no data records"},
        {"no data files", {}, "no data files"},
        {"garbage", {std::string("hello world\n")}, "record line"},
        // Input that cannot be a JPL ASCII text is refused as soon as it shows.
        {"NUL bytes", {std::string("     1  1018\n\0\0\0\0", 17)}, "binary data"},
        {"control byte", {std::string("\x01\n")}, "byte 0x01: binary data"},
        {"endless line", {std::string(5000, '1')}, "longer than 1024 characters"},
        {"a sea of blank lines", {std::string(3000, '\n') + record_lines(lines_, 1, 1)},
         ":1001: more than 1000 blank lines in a row"},
    };
    for (const auto &c : cases) {
        const auto r = run(header_, c.texts);
        EXPECT_EQ(r.status, Status::bad_data) << c.what;
        EXPECT_NE(r.message.find(c.message_part), std::string::npos) << c.what << ": " << r.message;
    }
}

TEST_F(Convert, RefusesBadHeaders) {
    // Drops one group: its GROUP line and what follows, up to the next GROUP line.
    auto without_group = [&](const std::string &g) {
        const auto lines = lines_of(header_);
        std::string out;
        bool skip = false;
        for (const auto &l : lines) {
            // rfind with position 0 tests whether the line begins with "GROUP". Only such lines
            // change skip, so the lines of a group share the fate of its heading.
            if (l.rfind("GROUP", 0) == 0) skip = l.find(g) != std::string::npos;
            if (!skip) out += l + "\n";
        }
        return out;
    };
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string h = header_;
        // Changes the first occurrence only. A pattern that is not in the header makes replace
        // throw std::out_of_range, so a case cannot run on an unchanged header.
        h.replace(h.find(from), from.size(), to);
        return h;
    };
    struct Case {
        const char *what;
        std::string header;
        const char *message_part;
    };
    // Each edit breaks one rule and leaves the rest of the header as it was. Moving item 12 to
    // 1000 makes it end at 1000 - 1 + 10 * 4 * 3 = 1119, beyond the 1018 doubles of a record. The
    // replacement with a NUL byte needs its length of 12 spelled out, or the string would stop
    // after "GROUP".
    const std::vector<Case> cases = {
        {"no 1010", without_group("1010"), "missing GROUP 1010"},
        {"no 1030", without_group("1030"), "missing GROUP 1030"},
        {"no 1040", without_group("1040"), "missing GROUP 1040"},
        {"no 1041", without_group("1041"), "missing GROUP 1041"},
        {"no 1050", without_group("1050"), "missing GROUP 1050"},
        {"malformed constant", replaced("0.813005600000000044D+02", "0.8130056000000000Q4D+02"), "malformed number"},
        {"triple outside the record", replaced("   899\n", "  1000\n"), "item 12"},
        {"too many coefficients", replaced("    14    10", "    17    10"), "item 0"},
        {"record length", replaced("NCOEFF=  1018", "NCOEFF=  1019"), "NCOEFF"},
        {"names and count differ", replaced("   156\n  DENUM", "   155\n  DENUM"), "GROUP 1040"},
        {"empty header", std::string(), "NCOEFF"},
        {"binary header", replaced("GROUP   1030", std::string("GROUP\0  1030", 12)), "binary data"},
        {"huge header", header_ + std::string(300 * 1024, ' '), "not a JPL header file"},
        // The title is the file's first bytes: a kernel's identification word there would make
        // a file that loads as a damaged kernel (found by the converter's fuzz target).
        {"a kernel's word as title", replaced("JPL Planetary Ephemeris", "DAF/SPK Planetary Ephemeris"), "DAF"},
        {"the older kernel word", replaced("JPL Planetary Ephemeris", "NAIF/DAF Planetary Ephemeris"), "DAF"},
    };
    for (const auto &c : cases) {
        // The data is one good record, so a refusal can only come from the header.
        const auto r = run(c.header, {record_lines(lines_, 1, 1)});
        EXPECT_EQ(r.status, Status::bad_header) << c.what;
        EXPECT_NE(r.message.find(c.message_part), std::string::npos) << c.what << ": " << r.message;
    }
}

TEST_F(Convert, RefusalLeavesNoOutputFile) {
    TempDir tmp;
    const std::string header = tmp.file("header.405");
    const std::string good = tmp.file("good.405");
    const std::string gap = tmp.file("gap.405");
    write_bytes(header, std::vector<char>(header_.begin(), header_.end()));
    const std::string g = record_lines(lines_, 1, 2);
    write_bytes(good, std::vector<char>(g.begin(), g.end()));
    // Record 4 after records 1 and 2 leaves the 32 days of record 3 uncovered.
    const std::string b = record_lines(lines_, 4, 4);
    write_bytes(gap, std::vector<char>(b.begin(), b.end()));

    const std::string out = tmp.file("out.bin");
    auto r = telva::de405::convert_files(header, {good, gap}, out);
    EXPECT_EQ(r.status, Status::bad_data);
    // With several inputs the message has to name the one at fault, here the second.
    EXPECT_NE(r.message.find(gap), std::string::npos) << r.message;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".part"));

    r = telva::de405::convert_files(header, {good, tmp.file("absent.405")}, out);
    EXPECT_EQ(r.status, Status::io_error);
    EXPECT_FALSE(fs::exists(out));

    r = telva::de405::convert_files(header, {good}, out);
    ASSERT_EQ(r.status, Status::ok) << r.message;
    // Two header records and two data records.
    EXPECT_EQ(fs::file_size(out), 4 * kRecBytes);
    // A later refusal leaves the earlier output as it was.
    r = telva::de405::convert_files(header, {good, gap}, out);
    EXPECT_EQ(r.status, Status::bad_data);
    EXPECT_EQ(fs::file_size(out), 4 * kRecBytes);
    EXPECT_FALSE(fs::exists(out + ".part"));

    // The output loads and serves dates.
    telva::ephem::reset_ephemeris_for_tests();
    EXPECT_EQ(Initialize_Ephemeris(out.c_str()), 0);
    stateType st{};
    Interpolate_State(2451545.0, 2, &st);
    // A check of plausibility, not of accuracy: -0.184 au is about -27.5 million km, and the
    // tolerance is 2 million km. The date lies 8.5 days into the first record.
    EXPECT_NEAR(st.Position[0], -0.184 * 149597870.691, 2e6);
    telva::ephem::reset_ephemeris_for_tests();
}

// The names in a folder.
std::set<std::string> names_in(const fs::path &dir) {
    std::set<std::string> out;
    for (const auto &e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

std::string text_of(const std::string &path) {
    const auto b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// Adds files on disk to the texts of the base fixture: a header, a good data file with records
// 1-2, and one with record 4 that leaves a gap after it. gtest builds a new fixture for each test,
// so each starts with its own folder.
class ConvertFiles : public Convert {
protected:
    void SetUp() override {
        Convert::SetUp();
        // A skip in the base only returns from the base's SetUp. Without this line record_lines
        // would index into an empty lines_.
        if (IsSkipped()) return;
        header_path_ = tmp_.file("header.405");
        good_ = tmp_.file("good.405");
        gap_ = tmp_.file("gap.405");
        write_bytes(header_path_, std::vector<char>(header_.begin(), header_.end()));
        const std::string g = record_lines(lines_, 1, 2);
        write_bytes(good_, std::vector<char>(g.begin(), g.end()));
        const std::string b = record_lines(lines_, 4, 4);
        write_bytes(gap_, std::vector<char>(b.begin(), b.end()));
    }
    TempDir tmp_;
    std::string header_path_, good_, gap_;
};

TEST_F(ConvertFiles, NeverFollowsOrClobbersAFileItDidNotCreate) {
    // What lies in the output's folder beforehand: a file of the user's named OUTPUT.part, a
    // link of that name to another file of the user's, or OUTPUT itself a link.  A success
    // replaces OUTPUT (the link itself, not its target); nothing else changes, and no
    // temporary file is left behind.
    const std::string out = tmp_.file("out.bin");
    const std::string victim = tmp_.file("victim.txt");
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing. An ASSERT inside
        // one returns from the lambda only, not from the test.
        void (*prepare)(const std::string &out, const std::string &victim);
    };
    const Case cases[] = {
        {"OUTPUT.part is a file", [](const std::string &o, const std::string &) {
             write_bytes(o + ".part", {'m', 'i', 'n', 'e'});
         }},
        {"OUTPUT.part is a link", [](const std::string &o, const std::string &v) {
             ASSERT_EQ(symlink(v.c_str(), (o + ".part").c_str()), 0);
         }},
        {"OUTPUT is a link", [](const std::string &o, const std::string &v) {
             ASSERT_EQ(symlink(v.c_str(), o.c_str()), 0);
         }},
    };
    for (const auto &c : cases) {
        for (bool succeed : {false, true}) {
            const std::string what = std::string(c.what) + (succeed ? ", success" : ", refusal");
            std::error_code ec;
            // remove deletes a link itself and leaves its target alone; with an error_code a
            // missing file does not throw. Both names must go before the victim is written again,
            // so that no link of the previous round remains.
            fs::remove(out, ec);
            fs::remove(out + ".part", ec);
            write_bytes(victim, {'k', 'e', 'e', 'p'});
            c.prepare(out, victim);
            // Taken after prepare, so the planted file or link belongs to the expected contents.
            const auto before = names_in(tmp_.path());
            // symlink_status does not follow links, so a link is told apart from the file it
            // points to, and a missing name gives not_found.
            const auto part_before = fs::symlink_status(out + ".part").type();
            const auto r = telva::de405::convert_files(
                header_path_, succeed ? std::vector<std::string>{good_} : std::vector<std::string>{good_, gap_}, out);
            EXPECT_EQ(r.status, succeed ? Status::ok : Status::bad_data) << what << ": " << r.message;
            EXPECT_EQ(text_of(victim), "keep") << what;
            EXPECT_EQ(fs::symlink_status(out + ".part").type(), part_before) << what;
            if (part_before == fs::file_type::regular) {
                EXPECT_EQ(text_of(out + ".part"), "mine") << what;
            }
            auto expected = before;
            // Where OUTPUT was a link its name is already in the set and the insert changes
            // nothing; in the other cases success adds exactly this one name.
            if (succeed) expected.insert("out.bin");
            EXPECT_EQ(names_in(tmp_.path()), expected) << what << ": a temporary file is left";
            if (succeed) {
                // Regular without following links means that the link was replaced by a file and
                // not written through.
                EXPECT_EQ(fs::symlink_status(out).type(), fs::file_type::regular) << what;
                EXPECT_EQ(fs::file_size(out), 4 * kRecBytes) << what;
            }
        }
    }
}

TEST_F(ConvertFiles, OutputHasTheUsualPermissions) {
    const std::string out = tmp_.file("out.bin");
    // The expected mode depends on the umask, so it is fixed for the call: 0666 without 022 is
    // 0644. The umask belongs to the whole process and is put back before the first ASSERT can
    // leave the test.
    const mode_t mask = umask(022);
    const auto r = telva::de405::convert_files(header_path_, {good_}, out);
    umask(mask);
    ASSERT_EQ(r.status, Status::ok) << r.message;
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ConvertFiles, StreamsAndRefusesWhatIsNoText) {
    // Each refusal is quick (the inputs below never end or are large), names the input and
    // leaves the folder as it was.
    const std::string out = tmp_.file("out.bin");
    struct Case {
        const char *what;
        std::string header;
        std::vector<std::string> data;
        Status status;
        const char *message_part;
    };
    // The same device gives two different refusals: as data it is read and fails at its first
    // byte, as header it is turned away for not being a regular file. In the last case a data text
    // stands in the header's place and must be refused under its own name.
    const std::vector<Case> cases = {
        {"/dev/zero as data", header_path_, {good_, "/dev/zero"}, Status::bad_data,
         "/dev/zero:1: byte 0x00: binary data, not a JPL ASCII file"},
        {"/dev/zero as header", "/dev/zero", {good_}, Status::io_error,
         "/dev/zero: cannot be read: is a character device, not a regular file"},
        {"a folder as data", header_path_, {tmp_.path().string()}, Status::io_error, "cannot be read"},
        {"a missing file", header_path_, {tmp_.file("absent.405")}, Status::io_error,
         "absent.405: cannot be read"},
        {"a refused header names its file", good_, {good_}, Status::bad_header, "good.405"},
    };
    const auto before = names_in(tmp_.path());
    for (const auto &c : cases) {
        const auto r = telva::de405::convert_files(c.header, c.data, out);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.message_part), std::string::npos) << c.what << ": " << r.message;
        EXPECT_EQ(names_in(tmp_.path()), before) << c.what;
    }
    // A pipe is read as it comes.
    const std::string fifo = tmp_.file("pipe.405");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string g = record_lines(lines_, 1, 3);
    // Opening a pipe blocks until the other end is opened as well, so writing and converting need
    // two threads.
    std::thread writer([&] {
        std::FILE *f = std::fopen(fifo.c_str(), "w");
        if (f == nullptr) return;
        std::fwrite(g.data(), 1, g.size(), f);
        std::fclose(f);
    });
    const auto r = telva::de405::convert_files(header_path_, {fifo}, out);
    // Joined before anything that could leave the test: destroying a std::thread that is still
    // joinable ends the program. The join also keeps g and fifo alive for as long as the writer
    // uses them.
    writer.join();
    EXPECT_EQ(r.status, Status::ok) << r.message;
    EXPECT_EQ(r.records, 3);
}

TEST_F(ConvertFiles, OutOfMemoryAnywhereLeavesNothingBehind) {
    // The k-th allocation of a conversion fails, for every k until the conversion needs no
    // more: each run either succeeds or reports out of memory, and a failed one leaves no
    // output and no temporary file.
    {
        // Under valgrind its own operator new takes the place of the one above.
        bool thrown = false;
        // Zero fails the very next allocation. If nothing is thrown, the replacement operator new
        // is not in use, and the loop below would prove nothing.
        g_fail_after = 0;
        try {
            delete new std::string(100, 'x');
        } catch (const std::bad_alloc &) {
            thrown = true;
        }
        // Disarmed before any gtest macro, since building a message allocates too.
        g_fail_after = -1;
        if (!thrown) GTEST_SKIP() << "allocation failures cannot be injected in this run";
    }
    const std::string out = tmp_.file("out.bin");
    const std::string one = tmp_.file("one.405");
    const std::string text = record_lines(lines_, 1, 1);
    write_bytes(one, std::vector<char>(text.begin(), text.end()));
    const auto before = names_in(tmp_.path());
    // The paths, the input file and this list are made before the counter is armed, so setting
    // them up is not what fails.
    const std::vector<std::string> data = {one};
    int failures = 0;
    for (long k = 0;; ++k) {
        telva::de405::Result r;
        g_fail_after = k;
        r = telva::de405::convert_files(header_path_, data, out);
        // A throw takes the counter from 0 to -1. A conversion with m allocations fails for k = 0
        // to m - 1; with k = m the counter stops at 0, nothing was thrown, and the loop ends.
        const bool failed = g_fail_after.load() < 0;  // the armed allocation was reached
        g_fail_after = -1;
        if (!failed) {
            ASSERT_EQ(r.status, Status::ok) << r.message;
            break;
        }
        ++failures;
        ASSERT_EQ(r.status, Status::out_of_memory) << "allocation " << k << ": " << r.message;
        // No run before the last one succeeds, so out.bin must be absent as well, and the snapshot
        // from before the loop stays valid throughout.
        ASSERT_EQ(names_in(tmp_.path()), before) << "allocation " << k;
    }
    // Guards against a loop that ended at once because hardly any allocation was made to fail.
    EXPECT_GT(failures, 10);
    EXPECT_EQ(fs::file_size(out), 3 * kRecBytes);
}

}  // namespace
