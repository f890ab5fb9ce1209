/*
 * Recursive-descent parsing of one JSON text into a JsonValue tree, and lookup and printing on
 * that tree. A Reader walks the text with a single position that each parsing step moves past what
 * it has consumed, so a failure can name the offset reached. Containers call back into the general
 * value step with a greater depth, which bounds the recursion. The tree is built in a local value
 * and handed over only when the whole text was accepted.
 */
#include "sim/runner/json.h"

#include <cmath>
#include <cstdlib>

#include "sim/runner/text.h"

namespace runner {

namespace {

// The outermost value has depth 0, so a value inside 64 containers is still read and one inside 65
// is refused. The limit keeps deeply nested input from using up the call stack.
const int kMaxDepth = 64;

// Holds a reference to the text, which must outlive the Reader, and serves for one pass: the
// position is not reset.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool Whole(JsonValue* value, std::string* error) {
        if (!Value(value, 0, error)) return false;
        SkipBlanks();
        // Without this check "1 2" would be read as 1 and the rest ignored.
        if (pos_ != text_.size()) return Fail("trailing characters after the value", error);
        return true;
    }

private:
    bool Fail(const std::string& reason, std::string* error) {
        *error = reason + " at offset " + std::to_string(pos_);
        return false;
    }
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }
    // Moves on only when the whole word matches, so a failed try leaves the position for the next
    // one. What follows the word is left to the caller: "truex" matches here and then fails on the
    // "x".
    bool Literal(const char* word) {
        const std::string w = word;
        if (text_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }

    // Picks the kind of value by its first character. The depth is checked before anything is
    // read, so every level of recursion passes the check.
    bool Value(JsonValue* value, int depth, std::string* error) {
        if (depth > kMaxDepth) return Fail("nesting too deep", error);
        SkipBlanks();
        if (pos_ >= text_.size()) return Fail("a value is missing", error);
        const char c = text_[pos_];
        if (c == '{') return Object(value, depth, error);
        if (c == '[') return List(value, depth, error);
        if (c == '"') {
            value->kind = JsonValue::Kind::Text;
            std::string why;
            if (!JsonUnquote(text_, &pos_, &value->text, &why)) return Fail(why, error);
            return true;
        }
        if (Literal("true") || Literal("false")) {
            value->kind = JsonValue::Kind::Bool;
            // The character was taken before Literal moved the position, so it still tells which
            // of the two words matched.
            value->boolean = c == 't';
            return true;
        }
        if (Literal("null")) {
            value->kind = JsonValue::Kind::Null;
            return true;
        }
        // Whatever starts no other value ends up here too, and fails with "not a value" when it
        // has no digits.
        return Number(value, error);
    }

    // JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool Number(JsonValue* value, std::string* error) {
        const size_t start = pos_;
        auto digits = [&] {
            const size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        const size_t intStart = pos_;
        const size_t intDigits = digits();
        if (intDigits == 0) return Fail("not a value", error);
        // The digits are read first and judged after, so "0" and "0.5" pass while "01" is refused.
        if (intDigits > 1 && text_[intStart] == '0')
            return Fail("a number with a leading 0", error);
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) return Fail("no digits after a decimal point", error);
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return Fail("no digits in an exponent", error);
        }
        value->kind = JsonValue::Kind::Number;
        value->text = text_.substr(start, pos_ - start);
        // The grammar was checked above because strtod alone accepts more, such as "inf" or
        // hexadecimal. "1e400" fits the grammar but becomes infinite, and is refused next.
        value->number = std::strtod(value->text.c_str(), nullptr);
        if (!std::isfinite(value->number)) return Fail("a number out of range", error);
        return true;
    }

    bool List(JsonValue* value, int depth, std::string* error) {
        value->kind = JsonValue::Kind::List;
        ++pos_;
        SkipBlanks();
        // The empty list is settled before the loop, since the loop requires a value: for "[1,]"
        // it looks for one after the comma and fails at the bracket.
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            value->items.emplace_back();
            // The pointer to the new item stays good during the call, since the nested reading
            // adds only to that item's own vectors and this one grows again only afterwards.
            if (!Value(&value->items.back(), depth + 1, error)) return false;
            SkipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
            } else if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return true;
            } else {
                return Fail("expected ',' or ']'", error);
            }
        }
    }

    bool Object(JsonValue* value, int depth, std::string* error) {
        value->kind = JsonValue::Kind::Object;
        ++pos_;
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        while (true) {
            SkipBlanks();
            std::string key, why;
            if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("expected a name", error);
            if (!JsonUnquote(text_, &pos_, &key, &why)) return Fail(why, error);
            SkipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("expected ':'", error);
            ++pos_;
            // The name and its value are added together, so keys[i] belongs to items[i], which
            // Member relies on. Repeated names are all kept.
            value->keys.push_back(key);
            value->items.emplace_back();
            if (!Value(&value->items.back(), depth + 1, error)) return false;
            SkipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
            } else if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return true;
            } else {
                return Fail("expected ',' or '}'", error);
            }
        }
    }

    const std::string& text_;
    size_t pos_ = 0;
};

}  // namespace

// The first match wins: with {"a":1,"a":2} the member "a" is 1. The pointer is into this value's
// items and lasts only as long as they are unchanged.
const JsonValue* JsonValue::Member(const std::string& key) const {
    if (kind != Kind::Object) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return &items[i];
    }
    return nullptr;
}

std::string JsonValue::Printed() const {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return boolean ? "true" : "false";
        case Kind::Number:
            // The number's own text, so "1.50" prints as "1.50" and not as 1.5.
            return text;
        case Kind::Text:
            return JsonQuote(text);
        case Kind::List:
            return "a list";
        case Kind::Object:
            return "an object";
    }
    return "";
}

// On failure `value` keeps what it held before; on success `error` is left untouched.
bool ParseJson(const std::string& text, JsonValue* value, std::string* error) {
    JsonValue result;
    if (!Reader(text).Whole(&result, error)) return false;
    *value = std::move(result);
    return true;
}

}  // namespace runner
