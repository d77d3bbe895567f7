// The JSON reader: the grammar's corners and hostile documents.
#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"

using telva::json::Value;

TEST(Json, ValuesOfEveryKind) {
    Value v;
    std::string error;
    ASSERT_TRUE(telva::json::parse(
        "{\"a\": [1, -2.5e3, true, false, null], \"s\": \"x\\u00e9\\ud83d\\ude00\\n\", \"o\": {}}", v, error))
        << error;
    ASSERT_EQ(v.kind, Value::Kind::object);
    const Value *a = v.find("a");
    // A fatal check, because the pointer is dereferenced below.
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->items.size(), 5u);
    EXPECT_EQ(a->items[1].number, -2500.0);
    // A number keeps its spelling from the document beside the converted value -2500.
    EXPECT_EQ(a->items[1].text, "-2.5e3");
    EXPECT_TRUE(a->items[2].boolean);
    EXPECT_EQ(a->items[4].kind, Value::Kind::null);
    // The escape 00e9 becomes two UTF-8 bytes, and the surrogate pair d83d de00 joins into one
    // character, U+1F600, of four bytes.
    EXPECT_EQ(v.find("s")->text, "x\xc3\xa9\xf0\x9f\x98\x80\n");
    EXPECT_EQ(v.find("missing"), nullptr);
}

TEST(Json, RefusedWithTheLine) {
    const struct {
        std::string text;
        const char *why;
    } cases[] = {
        {"[1,\n2,\n]", "line 3"},
        {"{\"a\" 1}", "':'"},
        {"[01]", "leading zero"},
        {"[1e999]", "too large"},
        {"[\"\\ud800\"]", "surrogate"},
        {"[\"a\nb\"]", "control character"},
        {"[1] 2", "after the end"},
        {"\"open", "not closed"},
        {std::string(100000, '['), "nested too deeply"},
        {"", "ends"},
    };
    for (const auto &c : cases) {
        Value v;
        std::string error;
        // Printing is cut to 20 characters because one row holds 100000 brackets.
        EXPECT_FALSE(telva::json::parse(c.text, v, error)) << c.text.substr(0, 20);
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text.substr(0, 20) << " -> " << error;
    }
}
