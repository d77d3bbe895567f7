// Reader of tests/hostile/hostile_values.txt, the table of hostile values shared by the C
// tests here and by the Python driver (tests/python/hostile_driver.py reads the same file).
#pragma once

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostile {

struct DoubleValue {
    std::string name;
    double value;
};

struct IntValue {
    std::string name;
    long long value;  // values beyond 64 bits are left out (the Python driver sends them)
};

struct TextValue {
    std::string name;
    std::string value;
};

struct Table {
    std::vector<DoubleValue> doubles;
    std::vector<IntValue> ints;
    std::vector<TextValue> texts;

    // The integers that fit an argument of `bits` signed bits.
    std::vector<IntValue> ints_fitting(int bits) const {
        const long long hi = bits >= 64 ? 0x7fffffffffffffffLL : (1LL << (bits - 1)) - 1;
        const long long lo = -hi - 1;
        std::vector<IntValue> out;
        for (const auto &v : ints)
            if (v.value >= lo && v.value <= hi) out.push_back(v);
        return out;
    }
};

// "\xHH" is any byte, "\s" a space, "\\" a backslash; everything else stands for itself.
inline std::string decode_chunk(const std::string &chunk) {
    std::string out;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (chunk[i] != '\\' || i + 1 >= chunk.size()) {
            out += chunk[i];
        } else if (chunk[i + 1] == 's') {
            out += ' ';
            ++i;
        } else if (chunk[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (chunk[i + 1] == 'x' && i + 3 < chunk.size()) {
            out += static_cast<char>(std::stoi(chunk.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            throw std::runtime_error("bad escape in hostile text chunk: " + chunk);
        }
    }
    return out;
}

inline Table read_table(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    Table table;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, name;
        if (!(fields >> kind) || kind[0] == '#') continue;
        fields >> name;
        if (kind == "double") {
            std::string text;
            fields >> text;
            table.doubles.push_back({name, std::strtod(text.c_str(), nullptr)});
        } else if (kind == "int") {
            std::string text;
            fields >> text;
            errno = 0;
            const long long v = std::strtoll(text.c_str(), nullptr, 10);
            if (errno != ERANGE) table.ints.push_back({name, v});
        } else if (kind == "text") {
            long count = 0;
            fields >> count;
            std::string chunk;
            fields >> std::ws;
            std::getline(fields, chunk);
            const std::string piece = decode_chunk(chunk);
            std::string value;
            for (long k = 0; k < count; ++k) value += piece;
            table.texts.push_back({name, value});
        } else {
            throw std::runtime_error("unknown kind in hostile table: " + kind);
        }
    }
    return table;
}

inline const Table &table() {
    static const Table t = read_table(TELVAC_SOURCE_DIR "/tests/hostile/hostile_values.txt");
    return t;
}

}  // namespace hostile
