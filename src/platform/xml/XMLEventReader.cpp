#include "platform/xml/XMLEventReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {

const std::string* FindAttribute(const std::vector<XMLEventHandler::Attribute>& attributes,
                                 std::string_view key) {
    for (const auto& a : attributes)
        if (a.first == key) return &a.second;
    return nullptr;
}

namespace {

struct CtxtFree {
    void operator()(xmlParserCtxt* c) const {
        if (c->myDoc) xmlFreeDoc(c->myDoc);
        xmlFreeParserCtxt(c);
    }
};

struct Pass {
    XMLEventHandler* handler = nullptr;
    xmlParserCtxt* ctxt = nullptr;
    unsigned depth = 0;
    unsigned maxDepth = 0;
    std::string limitError;
};

std::string Text(const xmlChar* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

std::string Qualified(const xmlChar* prefix, const xmlChar* local) {
    if (prefix) return Text(prefix) + ":" + Text(local);
    return Text(local);
}

Pass* PassOf(void* ctx) {
    return static_cast<Pass*>(ctx);
}

void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int,
                  const xmlChar**, int nbAttributes, int, const xmlChar** attributes) {
    Pass* pass = PassOf(ctx);
    if (!pass->limitError.empty()) return;
    if (++pass->depth > pass->maxDepth) {
        pass->limitError = "document nested too deeply";
        xmlStopParser(pass->ctxt);
        return;
    }
    std::vector<XMLEventHandler::Attribute> attrs;
    attrs.reserve(static_cast<std::size_t>(nbAttributes));
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        const char* begin = reinterpret_cast<const char*>(a[3]);
        const char* end = reinterpret_cast<const char*>(a[4]);
        attrs.emplace_back(Qualified(a[1], a[0]),
                           begin && end >= begin ? std::string(begin, end) : std::string());
    }
    pass->handler->startElement(Qualified(prefix, localname), attrs);
}

void EndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*) {
    Pass* pass = PassOf(ctx);
    if (!pass->limitError.empty()) return;
    if (pass->depth) --pass->depth;
    pass->handler->endElement(Qualified(prefix, localname));
}

void Characters(void* ctx, const xmlChar* text, int length) {
    Pass* pass = PassOf(ctx);
    if (!pass->limitError.empty() || length <= 0) return;
    pass->handler->characters(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

// Only the predefined entities are known; any other reference stays
// unresolved, whatever the document declares.
xmlEntityPtr GetEntity(void*, const xmlChar* name) {
    return xmlGetPredefinedEntity(name);
}

void Quiet(void*, const char*, ...) {}

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

} // namespace

bool XMLEventReader::parse(const void* bytes, std::size_t length, XMLEventHandler& handler,
                           std::string* error, const Limits& limits) {
    if (!bytes && length) return Fail(error, "no data");
    if (length > limits.maxBytes || length > static_cast<std::size_t>(INT32_MAX))
        return Fail(error, "document too large");
    xmlInitParser();
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = StartElement;
    sax.endElementNs = EndElement;
    sax.characters = Characters;
    sax.cdataBlock = Characters;
    sax.getEntity = GetEntity;
    sax.warning = Quiet;
    sax.error = Quiet;
    sax.fatalError = Quiet;

    Pass pass;
    pass.handler = &handler;
    pass.maxDepth = limits.maxDepth;
    // The pass, not the context, is the user data: with the context there,
    // libxml2 would look references up in the declarations it keeps for
    // expat compatibility and expand them after all.
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlCreatePushParserCtxt(&sax, &pass, nullptr, 0, nullptr));
    if (!ctxt) return Fail(error, "out of memory");
    pass.ctxt = ctxt.get();
    // NOENT puts the predefined entities into attribute values as their
    // characters; GetEntity knows no others, so nothing else is substituted.
    xmlCtxtUseOptions(ctxt.get(),
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOENT);

    const char* p = static_cast<const char*>(bytes);
    std::size_t left = length;
    constexpr std::size_t kChunk = 64 * 1024;
    int rc = 0;
    do {
        std::size_t n = left < kChunk ? left : kChunk;
        left -= n;
        rc = xmlParseChunk(ctxt.get(), p, static_cast<int>(n), left == 0);
        p += n;
    } while (rc == 0 && left > 0 && ctxt->instate != XML_PARSER_EOF);
    if (!pass.limitError.empty()) return Fail(error, pass.limitError);
    if (rc != 0 || !ctxt->wellFormed) {
        const xmlError* e = xmlCtxtGetLastError(ctxt.get());
        std::string why = e && e->message ? e->message : "not well-formed XML";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        return Fail(error, why);
    }
    return true;
}

bool XMLEventReader::parseFile(const std::string& path, XMLEventHandler& handler, std::string* error,
                               const Limits& limits) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return Fail(error, "cannot open " + path);
    std::string data;
    char chunk[65536];
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        if (got == 0) break;
        if (data.size() + got > limits.maxBytes) return Fail(error, "document too large");
        data.append(chunk, got);
    }
    if (std::ferror(f.get())) return Fail(error, "cannot read " + path);
    return parse(data.data(), data.size(), handler, error, limits);
}

} // namespace platform
