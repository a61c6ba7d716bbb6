// XML property lists are read with libxml2 (well-formedness, nesting and
// entity handling done by a parser hardened for input from anywhere) and
// written by libplist. No DTD is loaded, no entity is expanded and nothing is
// fetched from the network.

#include "platform/foundation/PlPlistCodecs.h"
#include "platform/foundation/PlUnicode.h"
#include "platform/foundation/PlValueImpl.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace platform::detail {

namespace {

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool Digits(std::string_view s, std::size_t at, std::size_t n, int& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool DecodeBase64(std::string_view s, std::vector<std::uint8_t>& out) {
    out.clear();
    out.reserve(s.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            padding = true;
            continue;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        else
            return false;
        if (padding) return false; // data after padding
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
        }
    }
    return true;
}

std::once_flag gXmlInit;

class XmlReader {
public:
    XmlReader(const PlistBuilder& b, const PlReadLimits& limits, std::string& error)
        : b_(b), limits_(limits), error_(error) {}

    bool value(xmlNodePtr node, int depth, PlObject& out) {
        if (depth > limits_.maxDepth) return fail(node, "nesting deeper than the limit");
        if (++count_ > limits_.maxObjects) return fail(node, "more values than the limit");
        const std::string_view name = reinterpret_cast<const char*>(node->name);
        if (name == "dict") return dict(node, depth, out);
        if (name == "array") {
            std::vector<PlObject> items;
            for (xmlNodePtr c = node->children; c; c = c->next) {
                if (!acceptable(c)) return false;
                if (c->type != XML_ELEMENT_NODE) continue;
                PlObject v;
                if (!value(c, depth + 1, v)) return false;
                items.push_back(std::move(v));
            }
            out = MakeArray(std::move(items), b_.containersMutable());
            return true;
        }
        std::string text;
        if (!textOf(node, text)) return false;
        if (name == "string") {
            out = b_.string(std::move(text));
            return true;
        }
        if (name == "integer") return integer(node, Trim(text), out);
        if (name == "real") return real(node, Trim(text), out);
        if (name == "true" || name == "false") {
            if (!Trim(text).empty()) return fail(node, "text inside <" + std::string(name) + "/>");
            out = PlNumber::numberWithBool(name == "true");
            return true;
        }
        if (name == "date") {
            double t;
            if (!ParseIsoDate(Trim(text), t)) return fail(node, "bad date '" + std::string(Trim(text)) + "'");
            out = PlDate::dateWithTimeIntervalSinceReferenceDate(t);
            return true;
        }
        if (name == "data") {
            std::vector<std::uint8_t> bytes;
            if (!DecodeBase64(text, bytes)) return fail(node, "bad base64 data");
            out = b_.data(bytes.data(), bytes.size());
            return true;
        }
        return fail(node, "unknown element <" + std::string(name) + ">");
    }

    bool fail(xmlNodePtr node, const std::string& what) {
        error_ = "damaged XML property list: " + what;
        if (node) error_ += " (line " + std::to_string(xmlGetLineNo(node)) + ")";
        return false;
    }

private:
    // Comments, processing instructions and white space may stand between elements; nothing else.
    bool acceptable(xmlNodePtr c) {
        switch (c->type) {
        case XML_ELEMENT_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return true;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
            const char* t = reinterpret_cast<const char*>(c->content);
            if (t && !Trim(t).empty()) return fail(c, "text outside of a value");
            return true;
        }
        default:
            return fail(c, "unsupported XML content (entity references are not read)");
        }
    }

    bool textOf(xmlNodePtr node, std::string& text) {
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                if (c->content) text += reinterpret_cast<const char*>(c->content);
            } else if (c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE) {
                continue;
            } else if (c->type == XML_ELEMENT_NODE) {
                return fail(c, "element inside <" + std::string(reinterpret_cast<const char*>(node->name)) +
                                   ">");
            } else {
                return fail(c, "unsupported XML content (entity references are not read)");
            }
        }
        return true;
    }

    bool dict(xmlNodePtr node, int depth, PlObject& out) {
        DictEntryList m;
        std::string key;
        bool haveKey = false;
        for (xmlNodePtr c = node->children; c; c = c->next) {
            if (!acceptable(c)) return false;
            if (c->type != XML_ELEMENT_NODE) continue;
            const std::string_view name = reinterpret_cast<const char*>(c->name);
            if (!haveKey) {
                if (name != "key")
                    return fail(c, std::string("<").append(name).append("> where a <key> belongs"));
                key.clear();
                if (!textOf(c, key)) return false;
                haveKey = true;
                continue;
            }
            PlObject v;
            if (!value(c, depth + 1, v)) return false;
            m.emplace_back(SanitizeUtf8(key), std::move(v));
            haveKey = false;
        }
        if (haveKey) return fail(node, "<key> without a value");
        out = MakeReadDictionary(std::move(m), b_.containersMutable());
        return true;
    }

    bool integer(xmlNodePtr node, std::string_view t, PlObject& out) {
        bool negative = false;
        std::string_view digits = t;
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        int base = 10;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
        std::uint64_t v = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
        if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
            return fail(node, "bad integer '" + std::string(t) + "'");
        if (negative) {
            if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1)
                return fail(node, "integer out of range '" + std::string(t) + "'");
            out = PlNumber::numberWithInteger(static_cast<std::int64_t>(0 - v));
        } else {
            out = PlNumber::numberWithUnsignedInteger(v);
        }
        return true;
    }

    bool real(xmlNodePtr node, std::string_view t, PlObject& out) {
        std::string lower;
        for (char c : t) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        double v = 0;
        if (lower == "nan")
            v = std::numeric_limits<double>::quiet_NaN();
        else if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
            v = std::numeric_limits<double>::infinity();
        else if (lower == "-inf" || lower == "-infinity")
            v = -std::numeric_limits<double>::infinity();
        else {
            std::string_view n = t;
            if (!n.empty() && n[0] == '+') n.remove_prefix(1);
            const auto r = std::from_chars(n.data(), n.data() + n.size(), v, std::chars_format::general);
            if (n.empty() || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) ||
                r.ptr != n.data() + n.size())
                return fail(node, "bad real '" + std::string(t) + "'");
        }
        out = PlNumber::numberWithDouble(v);
        return true;
    }

    const PlistBuilder& b_;
    const PlReadLimits& limits_;
    std::string& error_;
    std::size_t count_ = 0;
};

} // namespace

bool ParseIsoDate(std::string_view s, double& seconds) {
    // YYYY-MM-DDTHH:MM:SS[.fff]Z
    int y, mo, d, h, mi, se;
    if (!Digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
        !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' ||
        !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se))
        return false;
    std::size_t i = 19;
    double fraction = 0;
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') fraction += (s[i++] - '0') * scale, scale /= 10;
        if (i == start) return false;
    }
    if (i + 1 != s.size() || s[i] != 'Z') return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
    const std::int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    seconds =
        static_cast<double>(days * 86400 + h * 3600 + mi * 60 + se) + fraction - kPlTimeIntervalSince1970;
    return true;
}

PlObject ReadXmlPlist(const std::uint8_t* bytes, std::size_t length, const PlistBuilder& builder,
                      const PlReadLimits& limits, std::string& error) {
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "XML property list larger than 2 GiB";
        return PlObject();
    }
    std::call_once(gXmlInit, [] { xmlInitParser(); });
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        error = "out of memory reading an XML property list";
        return PlObject();
    }
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt, reinterpret_cast<const char*>(bytes), static_cast<int>(length), "plist.xml",
                          nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        error = "damaged XML property list";
        if (e && e->message) {
            std::string msg = e->message;
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            error += ": " + msg + " (line " + std::to_string(e->line) + ")";
        }
        xmlFreeParserCtxt(ctxt);
        return PlObject();
    }
    xmlFreeParserCtxt(ctxt);
    PlObject out;
    XmlReader reader(builder, limits, error);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    bool ok = root != nullptr;
    if (!ok) error = "damaged XML property list: no root element";
    if (ok && std::strcmp(reinterpret_cast<const char*>(root->name), "plist") == 0) {
        xmlNodePtr only = nullptr;
        for (xmlNodePtr c = root->children; c && ok; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) {
                if (only) ok = reader.fail(c, "more than one value in <plist>");
                only = c;
            } else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content &&
                       !Trim(reinterpret_cast<const char*>(c->content)).empty()) {
                ok = reader.fail(c, "text outside of a value");
            }
        }
        if (ok && !only) ok = reader.fail(root, "empty <plist>");
        if (ok) ok = reader.value(only, 0, out);
    } else if (ok) {
        ok = reader.value(root, 0, out);
    }
    xmlFreeDoc(doc);
    return ok ? out : PlObject();
}

} // namespace platform::detail
