#include "platform/xml/XMLTree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {

const std::string* XMLNode::attribute(std::string_view key) const {
    for (const auto& a : mAttributes)
        if (a.first == key) return &a.second;
    return nullptr;
}

std::vector<std::shared_ptr<const XMLNode>> XMLNode::elementsForName(std::string_view tag) const {
    std::vector<std::shared_ptr<const XMLNode>> found;
    for (const auto& c : mChildren)
        if (c->isElement() && c->mName == tag) found.push_back(c);
    return found;
}

std::shared_ptr<const XMLNode> XMLNode::firstElementForName(std::string_view tag) const {
    for (const auto& c : mChildren)
        if (c->isElement() && c->mName == tag) return c;
    return nullptr;
}

void XMLNode::appendText(std::string& out) const {
    if (mKind == Kind::Text || mKind == Kind::CData) {
        out += mName;
        return;
    }
    for (const auto& c : mChildren) c->appendText(out);
}

std::string XMLNode::stringValue() const {
    std::string out;
    appendText(out);
    return out;
}

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

std::string Text(const xmlChar* s) {
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

bool IsBlank(const xmlChar* s) {
    if (!s) return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
    return true;
}

// Entities declared in the document's own subset are put in once, when they
// are short and plain; anything else stays as its reference, so no
// declaration can make an attribute grow beyond what the file holds.
constexpr std::size_t kMaxInlinedEntity = 4096;

void AppendEntity(xmlDoc* doc, const xmlChar* name, std::string& out) {
    xmlEntity* e = doc ? xmlGetDocEntity(doc, name) : nullptr;
    if (e && e->etype == XML_INTERNAL_GENERAL_ENTITY && e->content &&
        std::strlen(reinterpret_cast<const char*>(e->content)) <= kMaxInlinedEntity &&
        !std::strchr(reinterpret_cast<const char*>(e->content), '&')) {
        out += Text(e->content);
        return;
    }
    out += '&';
    out += Text(name);
    out += ';';
}

std::string AttributeValue(xmlDoc* doc, xmlAttr* attr) {
    std::string value;
    for (xmlNode* c = attr->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            value += Text(c->content);
        else if (c->type == XML_ENTITY_REF_NODE)
            AppendEntity(doc, c->name, value);
    }
    return value;
}

} // namespace

class XMLTreeBuilder {
public:
    XMLTreeBuilder(xmlDoc* doc, const XMLDocument::Options& options) : mDoc(doc), mOptions(options) {}

    // Null when the node is to be left out; sets mFailed past a limit.
    std::shared_ptr<XMLNode> Convert(xmlNode* n, unsigned depth) {
        if (mFailed) return nullptr;
        if (depth > mOptions.limits.maxDepth || ++mCount > mOptions.limits.maxNodes) {
            mFailed = true;
            mError = depth > mOptions.limits.maxDepth ? "document nested too deeply"
                                                      : "document has too many nodes";
            return nullptr;
        }
        auto node = std::make_shared<XMLNode>();
        switch (n->type) {
        case XML_ELEMENT_NODE: {
            node->mKind = XMLNode::Kind::Element;
            node->mName = QualifiedName(n);
            for (xmlAttr* a = n->properties; a; a = a->next)
                node->mAttributes.emplace_back(QualifiedAttrName(a), AttributeValue(mDoc, a));
            for (xmlNode* c = n->children; c; c = c->next) {
                auto child = Convert(c, depth + 1);
                if (mFailed) return nullptr;
                if (child) node->mChildren.push_back(std::move(child));
            }
            break;
        }
        case XML_TEXT_NODE:
            if (mOptions.skipBlankText && IsBlank(n->content)) return nullptr;
            node->mKind = XMLNode::Kind::Text;
            node->mName = Text(n->content);
            break;
        case XML_CDATA_SECTION_NODE:
            node->mKind = XMLNode::Kind::CData;
            node->mName = Text(n->content);
            break;
        case XML_COMMENT_NODE:
            node->mKind = XMLNode::Kind::Comment;
            node->mName = Text(n->content);
            break;
        case XML_PI_NODE:
            node->mKind = XMLNode::Kind::ProcessingInstruction;
            node->mName = Text(n->name);
            break;
        case XML_ENTITY_REF_NODE:
            // The reference itself; its declared content is not walked.
            node->mKind = XMLNode::Kind::EntityReference;
            node->mName = Text(n->name);
            break;
        case XML_DTD_NODE:
            node->mKind = XMLNode::Kind::Other;
            node->mName = Text(n->name);
            break;
        default:
            return nullptr;
        }
        return node;
    }

    bool failed() const { return mFailed; }
    const std::string& error() const { return mError; }

private:
    static std::string QualifiedName(xmlNode* n) {
        if (n->ns && n->ns->prefix) return Text(n->ns->prefix) + ":" + Text(n->name);
        return Text(n->name);
    }
    static std::string QualifiedAttrName(xmlAttr* a) {
        if (a->ns && a->ns->prefix) return Text(a->ns->prefix) + ":" + Text(a->name);
        return Text(a->name);
    }

    xmlDoc* mDoc;
    const XMLDocument::Options& mOptions;
    std::size_t mCount = 0;
    bool mFailed = false;
    std::string mError;
};

namespace {

std::shared_ptr<const XMLDocument> Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
}

} // namespace

std::shared_ptr<const XMLDocument> XMLDocument::parse(const void* bytes, std::size_t length,
                                                      const Options& options, std::string* error) {
    return parseWithBase(bytes, length, nullptr, options, error);
}

std::shared_ptr<const XMLDocument> XMLDocument::parseWithBase(const void* bytes, std::size_t length,
                                                              const char* baseURL, const Options& options,
                                                              std::string* error) {
    if (!bytes && length) return Fail(error, "no data");
    if (length > options.limits.maxBytes) return Fail(error, "document too large");
    if (length > static_cast<std::size_t>(INT32_MAX)) return Fail(error, "document too large");
    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt) return Fail(error, "out of memory");
    // No network, no external DTD, no entity substitution, no default
    // attributes from a DTD; errors are collected, not printed.
    int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (options.recover) flags |= XML_PARSE_RECOVER;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(
        ctxt.get(), static_cast<const char*>(bytes), static_cast<int>(length), baseURL, nullptr, flags));
    if (!doc || (!ctxt->wellFormed && !options.recover)) {
        const xmlError* e = xmlCtxtGetLastError(ctxt.get());
        std::string why = e && e->message ? e->message : "not well-formed XML";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        return Fail(error, why);
    }
    XMLTreeBuilder builder(doc.get(), options);
    auto result = std::shared_ptr<XMLDocument>(new XMLDocument);
    for (xmlNode* n = doc->children; n; n = n->next) {
        auto node = builder.Convert(n, 0);
        if (builder.failed()) return Fail(error, builder.error());
        if (node) result->mTopLevel.push_back(std::move(node));
    }
    return result;
}

std::shared_ptr<const XMLDocument> XMLDocument::parseFile(const std::string& path, const Options& options,
                                                          std::string* error) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return Fail(error, "cannot open " + path);
    std::string data;
    char chunk[65536];
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, f.get());
        if (got == 0) break;
        if (data.size() + got > options.limits.maxBytes) return Fail(error, "document too large");
        data.append(chunk, got);
    }
    if (std::ferror(f.get())) return Fail(error, "cannot read " + path);
    return parseWithBase(data.data(), data.size(), path.c_str(), options, error);
}

std::shared_ptr<const XMLNode> XMLDocument::rootElement() const {
    for (const auto& n : mTopLevel)
        if (n->isElement()) return n;
    return nullptr;
}

} // namespace platform
