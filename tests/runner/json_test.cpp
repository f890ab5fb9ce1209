// The JSON reader of the runner's lines: values as printed, and malformed text refused.
#include "sim/runner/json.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(JsonReader, ReadsNestedValuesKeepingNumbersAsPrinted) {
    JsonValue v;
    std::string error;
    ASSERT_TRUE(
        ParseJson(" {\"a\":[1,-2.50,3e2],\"b\":{\"c\":\"x\\u00e9\"},\"d\":null,"
                  "\"e\":true,\"f\":[],\"g\":{}} ",
                  &v, &error))
        << error;
    ASSERT_EQ(v.kind, JsonValue::Kind::Object);
    EXPECT_EQ(v.keys, (std::vector<std::string>{"a", "b", "d", "e", "f", "g"}));
    const JsonValue& a = *v.Member("a");
    ASSERT_EQ(a.items.size(), 3u);
    // Comparing the text as well as the value matters here: formatting the double -2.5 afresh
    // would lose the trailing zero of "-2.50".
    EXPECT_EQ(a.items[1].Printed(), "-2.50");
    EXPECT_DOUBLE_EQ(a.items[1].number, -2.5);
    EXPECT_DOUBLE_EQ(a.items[2].number, 300);
    EXPECT_EQ(v.Member("b")->Member("c")->text, "x\xc3\xa9");
    EXPECT_EQ(v.Member("b")->Member("c")->Printed(), "\"x\\u00e9\"");
    EXPECT_EQ(v.Member("d")->Printed(), "null");
    EXPECT_EQ(v.Member("e")->Printed(), "true");
    EXPECT_EQ(v.Member("f")->Printed(), "a list");
    EXPECT_EQ(v.Member("g")->Printed(), "an object");
    EXPECT_EQ(v.Member("z"), nullptr);
    // `a` is a list, so a lookup by key yields null just as an absent key does.
    EXPECT_EQ(a.Member("a"), nullptr);
}

TEST(JsonReader, RefusesMalformedText) {
    // "1e999" is well formed as a number but exceeds a double's range, about 1.8e308; "1 2" has
    // text left over after a complete value.
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "[1 2]", "01", "1.", "-",
                            "1e", "tru", "\"open", "1 2", "{a:1}", "1e999", "[nan]"}) {
        JsonValue v;
        std::string error;
        EXPECT_FALSE(ParseJson(bad, &v, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // The brackets balance, so depth is the one ground for refusing this text.
    std::string deep(100, '[');
    deep += std::string(100, ']');
    JsonValue v;
    std::string error;
    EXPECT_FALSE(ParseJson(deep, &v, &error));
    EXPECT_NE(error.find("nesting too deep"), std::string::npos) << error;
}

}  // namespace
}  // namespace runner
