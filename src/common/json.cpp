/*
 * Turns a JSON text into a tree of Value nodes by recursive descent and finds an object's members
 * by key. parse() runs one Parser over the text; document() reads a single value and lets only
 * blanks follow it. The reading functions share a cursor and a line count, and on success each
 * leaves the cursor just past what it took. A failure records its reason and returns false up
 * through the callers, until document() joins reason and line into the message.
 */
#include "common/json.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace telva::json {

namespace {

// Bounds the recursion of value(), object() and array(), and so the stack a text can use. The
// outermost value has depth 0; one at depth 65 is refused.
constexpr int kMaxDepth = 64;

// Good for one document, since the cursor and line count are not reset. It holds only a view, so
// the text must outlive it.
class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    bool document(Value &out, std::string &error) {
        space();
        if (!value(out, 0)) return report(error);
        space();
        if (i_ != t_.size()) {
            why_ = "text after the end of the document";
            return report(error);
        }
        return true;
    }

private:
    bool report(std::string &error) {
        error = "line " + std::to_string(line_) + ": " + why_;
        return false;
    }
    // Returns false so that a caller can fail in one statement. The pointer is kept, not the
    // characters, so pass a string literal.
    bool fail(const char *why) {
        why_ = why;
        return false;
    }
    // The one place that counts lines. That is enough because string() refuses a raw newline, and
    // a CR LF pair counts once.
    void space() {
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '\n') {
                ++line_;
            } else if (c != ' ' && c != '\t' && c != '\r') {
                break;
            }
            ++i_;
        }
    }
    // substr stops at the end of the text, so a word cut short simply compares unequal. "truex"
    // passes here and is refused by the caller, which finds "x" where a separator or the end
    // should be.
    bool literal(std::string_view word) {
        if (t_.substr(i_, word.size()) != word) return fail("not a JSON value");
        i_ += word.size();
        return true;
    }

    // The cursor must already be past any blanks, so that v.line is the line the value starts on.
    // v must be fresh, because strings, members and items are appended to it.
    bool value(Value &v, int depth) {
        if (depth > kMaxDepth) return fail("nested too deeply");
        if (i_ >= t_.size()) return fail("the text ends where a value should be");
        v.line = line_;
        const char c = t_[i_];
        switch (c) {
        case '{': return object(v, depth);
        case '[': return array(v, depth);
        case '"': v.kind = Value::Kind::string; return string(v.text);
        case 't': v.kind = Value::Kind::boolean; v.boolean = true; return literal("true");
        case 'f': v.kind = Value::Kind::boolean; v.boolean = false; return literal("false");
        case 'n': v.kind = Value::Kind::null; return literal("null");
        default: return number(v);
        }
    }

    bool object(Value &v, int depth) {
        v.kind = Value::Kind::object;
        ++i_;
        space();
        // The empty object is settled before the loop. After a comma the loop insists on another
        // key, which refuses "{"a":1,}".
        if (i_ < t_.size() && t_[i_] == '}') {
            ++i_;
            return true;
        }
        for (;;) {
            space();
            if (i_ >= t_.size() || t_[i_] != '"') return fail("an object's key is not a string");
            std::string key;
            if (!string(key)) return false;
            space();
            if (i_ >= t_.size() || t_[i_] != ':') return fail("no ':' after an object's key");
            ++i_;
            space();
            Value member;
            if (!value(member, depth + 1)) return false;
            // Members stay in the order of the text, and a repeated key is kept as another entry.
            v.members.emplace_back(std::move(key), std::move(member));
            space();
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < t_.size() && t_[i_] == '}') {
                ++i_;
                return true;
            }
            return fail("no ',' or '}' after an object's member");
        }
    }

    bool array(Value &v, int depth) {
        v.kind = Value::Kind::array;
        ++i_;
        space();
        // As in object(), only "[]" may close here; in "[1,]" the bracket after the comma reaches
        // number(), which refuses it.
        if (i_ < t_.size() && t_[i_] == ']') {
            ++i_;
            return true;
        }
        for (;;) {
            space();
            Value item;
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            space();
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < t_.size() && t_[i_] == ']') {
                ++i_;
                return true;
            }
            return fail("no ',' or ']' after an array's value");
        }
    }

    // Appends cp as one to four bytes of UTF-8: U+00E9 gives C3 A9. It checks nothing itself;
    // string() passes no surrogate and nothing above U+10FFFF.
    static void utf8(unsigned long cp, std::string &out) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool hex4(unsigned long &cp) {
        if (i_ + 4 > t_.size()) return fail("a \\u escape is cut short");
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = t_[i_++];
            cp <<= 4;
            if (h >= '0' && h <= '9') cp |= static_cast<unsigned long>(h - '0');
            else if (h >= 'a' && h <= 'f') cp |= static_cast<unsigned long>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') cp |= static_cast<unsigned long>(h - 'A' + 10);
            else return fail("a \\u escape is not four hexadecimal digits");
        }
        return true;
    }

    bool string(std::string &out) {
        ++i_;  // the opening quote
        while (i_ < t_.size()) {
            const char c = t_[i_++];
            if (c == '"') return true;
            // char may be signed; without the cast, bytes from 0x80 up would be negative and
            // non-ASCII text would be refused.
            if (static_cast<unsigned char>(c) < 0x20) return fail("a control character inside a string");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= t_.size()) break;
            const char e = t_[i_++];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                unsigned long cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    unsigned long low = 0;
                    if (t_.substr(i_, 2) != "\\u") return fail("a lone surrogate in a \\u escape");
                    i_ += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low >= 0xE000) return fail("a lone surrogate in a \\u escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    return fail("a lone surrogate in a \\u escape");
                }
                utf8(cp, out);
                break;
            }
            default: return fail("an unknown escape in a string");
            }
        }
        return fail("a string is not closed");
    }

    bool number(Value &v) {
        const size_t start = i_;
        if (i_ < t_.size() && t_[i_] == '-') ++i_;
        const size_t digits = i_;
        while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
        if (i_ == digits) return fail("not a JSON value");
        // Counted without the sign: "0.5" and "-0" pass, "01" and "-01" do not.
        if (t_[digits] == '0' && i_ - digits > 1) return fail("a number with a leading zero");
        if (i_ < t_.size() && t_[i_] == '.') {
            ++i_;
            const size_t f = i_;
            while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
            if (i_ == f) return fail("a number with no digits after its point");
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
            const size_t e = i_;
            while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
            if (i_ == e) return fail("a number with no digits in its exponent");
        }
        v.kind = Value::Kind::number;
        v.text = std::string(t_.substr(start, i_ - start));
        errno = 0;
        v.number = std::strtod(v.text.c_str(), nullptr);
        // "1e999" becomes infinite and is refused here.
        if (!std::isfinite(v.number)) return fail("a number too large for a double");
        return true;
    }

    std::string_view t_;
    size_t i_ = 0;
    long line_ = 1;
    const char *why_ = "";
};

} // namespace

// Searches in order, so the first of repeated keys wins. A value that is not an object has no
// members and gives a null pointer; a found pointer refers into members and lasts only while that
// is unchanged.
const Value *Value::find(std::string_view key) const {
    for (const auto &m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

// After a failure, out may hold the part read so far, so use it only when this returns true.
bool parse(std::string_view text, Value &out, std::string &error) {
    out = Value{};
    return Parser(text).document(out, error);
}

} // namespace telva::json
