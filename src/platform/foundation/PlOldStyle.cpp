// The old-style text form of property lists: a small bounded reader and the
// writer that also gives containers their descriptions.

#include "platform/foundation/PlPlistCodecs.h"
#include "platform/foundation/PlUnicode.h"
#include "platform/foundation/PlValueImpl.h"

#include <vector>

namespace platform::detail {

namespace {

bool IsUnquotedChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class OldStyleReader {
public:
    OldStyleReader(std::string_view text, const PlistBuilder& b, const PlReadLimits& limits,
                   std::string& error)
        : s_(text), b_(b), limits_(limits), error_(error) {}

    bool readTop(PlObject& out) {
        if (!skip()) return false;
        if (pos_ >= s_.size()) return fail("empty text");
        if (!value(0, out)) return false;
        if (!skip()) return false;
        if (pos_ < s_.size()) return fail("unexpected text after the value");
        return true;
    }

    bool readStringsFile(PlObject& out) {
        DictEntryList m;
        if (!entries(m, 0, /*closing=*/0)) return false;
        out = MakeReadDictionary(std::move(m), b_.containersMutable());
        return true;
    }

private:
    bool fail(const std::string& what) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i)
            if (s_[i] == '\n') ++line;
        error_ = "malformed old-style property list: " + what + " (line " + std::to_string(line) + ")";
        return false;
    }

    // White space and comments; false on an unterminated comment.
    bool skip() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                const auto end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return fail("unterminated comment");
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool count() {
        if (++objects_ > limits_.maxObjects) return fail("more values than the limit");
        return true;
    }

    bool value(int depth, PlObject& out) {
        if (depth > limits_.maxDepth) return fail("nesting deeper than the limit");
        if (!count()) return false;
        const char c = s_[pos_];
        if (c == '{') {
            ++pos_;
            DictEntryList m;
            if (!entries(m, depth, '}')) return false;
            out = MakeReadDictionary(std::move(m), b_.containersMutable());
            return true;
        }
        if (c == '(') {
            ++pos_;
            std::vector<PlObject> items;
            for (;;) {
                if (!skip()) return false;
                if (pos_ >= s_.size()) return fail("unterminated array");
                if (s_[pos_] == ')') {
                    ++pos_;
                    break;
                }
                PlObject v;
                if (!value(depth + 1, v)) return false;
                items.push_back(std::move(v));
                if (!skip()) return false;
                if (pos_ >= s_.size()) return fail("unterminated array");
                if (s_[pos_] == ',') {
                    ++pos_;
                } else if (s_[pos_] != ')') {
                    return fail("missing ',' in an array");
                }
            }
            out = MakeArray(std::move(items), b_.containersMutable());
            return true;
        }
        if (c == '<') return data(out);
        std::string text;
        if (!string(text)) return false;
        out = b_.string(std::move(text));
        return true;
    }

    // Entries up to `closing` ('}' or, for a strings file, the end of the text).
    bool entries(DictEntryList& m, int depth, char closing) {
        for (;;) {
            if (!skip()) return false;
            if (pos_ >= s_.size()) {
                if (closing == 0) return true;
                return fail("unterminated dictionary");
            }
            if (closing && s_[pos_] == closing) {
                ++pos_;
                return true;
            }
            std::string key;
            if (!count() || !string(key)) return false;
            if (!skip()) return false;
            if (pos_ < s_.size() && s_[pos_] == ';' && closing == 0) {
                ++pos_; // "key;" in a strings file stands for key = key
                PlObject v = b_.string(key);
                m.emplace_back(std::move(key), std::move(v));
                continue;
            }
            if (pos_ >= s_.size() || s_[pos_] != '=') return fail("missing '=' after a key");
            ++pos_;
            if (!skip()) return false;
            if (pos_ >= s_.size()) return fail("missing value after '='");
            PlObject v;
            if (!value(depth + 1, v)) return false;
            if (!skip()) return false;
            if (pos_ >= s_.size() || s_[pos_] != ';') return fail("missing ';' after a value");
            ++pos_;
            m.emplace_back(std::move(key), std::move(v));
        }
    }

    bool data(PlObject& out) {
        ++pos_; // '<'
        std::vector<std::uint8_t> bytes;
        int high = -1;
        for (;;) {
            if (pos_ >= s_.size()) return fail("unterminated data");
            const char c = s_[pos_++];
            if (c == '>') break;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            const int v = HexValue(c);
            if (v < 0) return fail("bad character in data");
            if (high < 0) {
                high = v;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
                high = -1;
            }
        }
        if (high >= 0) return fail("odd number of hex digits in data");
        out = b_.data(bytes.data(), bytes.size());
        return true;
    }

    bool string(std::string& out) {
        if (pos_ >= s_.size()) return fail("missing string");
        const char q = s_[pos_];
        if (q == '"' || q == '\'') return quoted(q, out);
        const std::size_t start = pos_;
        while (pos_ < s_.size() && IsUnquotedChar(s_[pos_])) ++pos_;
        if (pos_ == start) return fail(std::string("unexpected character '") + s_[pos_] + "'");
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    bool quoted(char q, std::string& out) {
        ++pos_;
        char16_t pendingHigh = 0;
        auto flushHigh = [&] {
            if (pendingHigh) AppendUtf8(out, 0xFFFD);
            pendingHigh = 0;
        };
        for (;;) {
            if (pos_ >= s_.size()) return fail("unterminated quoted string");
            const char c = s_[pos_++];
            if (c == q) {
                flushHigh();
                return true;
            }
            if (c != '\\') {
                flushHigh();
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) return fail("unterminated quoted string");
            const char e = s_[pos_++];
            char32_t cp;
            switch (e) {
            case 'a':
                cp = '\a';
                break;
            case 'b':
                cp = '\b';
                break;
            case 'f':
                cp = '\f';
                break;
            case 'n':
                cp = '\n';
                break;
            case 'r':
                cp = '\r';
                break;
            case 't':
                cp = '\t';
                break;
            case 'v':
                cp = '\v';
                break;
            case 'U':
            case 'u': {
                cp = 0;
                int n = 0;
                while (n < 4 && pos_ < s_.size() && HexValue(s_[pos_]) >= 0)
                    cp = cp * 16 + HexValue(s_[pos_++]), ++n;
                if (n == 0) return fail("\\U without hex digits");
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    cp = static_cast<char32_t>(e - '0');
                    for (int n = 1; n < 3 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++n)
                        cp = cp * 8 + static_cast<char32_t>(s_[pos_++] - '0');
                    cp &= 0xFF;
                } else {
                    cp = static_cast<unsigned char>(e);
                    if (cp >= 0x80) { // an escaped byte of a multi-byte character: keep the bytes
                        flushHigh();
                        out.push_back(e);
                        continue;
                    }
                }
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                flushHigh();
                pendingHigh = static_cast<char16_t>(cp);
                continue;
            }
            if (cp >= 0xDC00 && cp <= 0xDFFF && pendingHigh) {
                AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00));
                pendingHigh = 0;
                continue;
            }
            flushHigh();
            AppendUtf8(out, cp);
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    const PlistBuilder& b_;
    const PlReadLimits& limits_;
    std::string& error_;
    std::size_t objects_ = 0;
};

bool NeedsQuotes(std::string_view s) {
    if (s.empty()) return true;
    for (char c : s)
        if (!IsUnquotedChar(c)) return true;
    return false;
}

void AppendQuoted(std::string& out, std::string_view s) {
    if (!NeedsQuotes(s)) {
        out += s;
        return;
    }
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = NextCodePoint(s, i);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                static const char* hex = "0123456789ABCDEF";
                out += "\\U00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            } else {
                AppendUtf8(out, c);
            }
        }
    }
    out.push_back('"');
}

class OldStyleWriter {
public:
    OldStyleWriter(bool pretty, bool strict, std::string& out, std::string& error)
        : pretty_(pretty), strict_(strict), out_(out), error_(error) {}

    bool write(const PlObject& o, int indent, int depth) {
        if (depth > kMaxWalkDepth) {
            if (!strict_) {
                out_ += "...";
                return true;
            }
            error_ = "value nested deeper than " + std::to_string(kMaxWalkDepth) +
                     " levels (does it contain itself?)";
            return false;
        }
        switch (o.kind()) {
        case PlKind::String:
            AppendQuoted(out_, AsString(o)->text);
            return true;
        case PlKind::Number:
        case PlKind::Data:
            out_ += o.get()->description();
            return true;
        case PlKind::Date:
            AppendQuoted(out_, o.get()->description());
            return true;
        case PlKind::Array: {
            const auto& items = AsArray(o)->items;
            if (items.empty()) {
                out_ += "()";
                return true;
            }
            out_.push_back('(');
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (pretty_) {
                    out_.push_back('\n');
                    pad(indent + 1);
                } else if (i) {
                    out_ += " ";
                }
                if (!write(items[i], indent + 1, depth + 1)) return false;
                if (i + 1 < items.size()) out_.push_back(',');
            }
            if (pretty_) {
                out_.push_back('\n');
                pad(indent);
            }
            out_.push_back(')');
            return true;
        }
        case PlKind::Dictionary: {
            const auto& items = AsDict(o)->items;
            if (items.empty()) {
                out_ += "{}";
                return true;
            }
            out_.push_back('{');
            bool first = true;
            for (const auto& [k, v] : items) {
                if (pretty_) {
                    out_.push_back('\n');
                    pad(indent + 1);
                } else if (!first) {
                    out_ += " ";
                }
                first = false;
                AppendQuoted(out_, k);
                out_ += " = ";
                if (!write(v, indent + 1, depth + 1)) return false;
                out_.push_back(';');
            }
            if (pretty_) {
                out_.push_back('\n');
                pad(indent);
            }
            out_.push_back('}');
            return true;
        }
        case PlKind::Nil:
            if (strict_) {
                error_ = "no value to write";
                return false;
            }
            out_ += "(null)";
            return true;
        case PlKind::Custom:
            if (strict_) {
                error_ = "a value of class " + o.className() + " cannot be written to a property list";
                return false;
            }
            AppendQuoted(out_, o.get()->description());
            return true;
        }
        return true;
    }

private:
    void pad(int indent) { out_.append(static_cast<std::size_t>(indent) * 4, ' '); }

    bool pretty_, strict_;
    std::string& out_;
    std::string& error_;
};

} // namespace

PlObject ReadOldStylePlist(std::string_view text, const PlistBuilder& builder, const PlReadLimits& limits,
                           bool stringsFile, std::string& error) {
    if (text.size() > limits.maxBytes) {
        error = "old-style property list larger than the limit";
        return PlObject();
    }
    const std::string valid = SanitizeUtf8(text);
    OldStyleReader reader(valid, builder, limits, error);
    PlObject out;
    const bool ok = stringsFile ? reader.readStringsFile(out) : reader.readTop(out);
    return ok ? out : PlObject();
}

bool WriteOldStyle(const PlObject& plist, bool pretty, bool strict, std::string& out, std::string& error) {
    OldStyleWriter w(pretty, strict, out, error);
    return w.write(plist, 0, 0);
}

void AppendDescription(std::string& out, const PlObject& o, int, int) {
    std::string error;
    WriteOldStyle(o, true, false, out, error);
}

} // namespace platform::detail
