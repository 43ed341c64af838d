// What this reader takes of XML 1.0, as a MAME package's layout.xml uses
// it:
// - a UTF-8 document (a byte order mark passed over), line ends as CR LF,
//   CR or LF alike;
// - elements, nested, each closed by its own end tag or as an empty
//   element (<a/>); one root element;
// - attributes: a name, "=" with white space around it or not, the value
//   in double or single quotes; white space (tab, line end) inside a value
//   reads as a space, as the standard's normalization has it; one
//   attribute of a name in an element;
// - the five named entities (&lt; &gt; &amp; &quot; &apos;) and character
//   references (&#65; &#x41;), in values and text;
// - the XML declaration, processing instructions and comments, passed over
//   wherever they stand.
// Refused, by name: a DOCTYPE (and so any entity it would declare), CDATA
// sections. Refused as not well formed: anything else a parser refuses
// here, such as an end tag that closes another element, "<" in a value, an
// unknown entity, "--" inside a comment, text after the root element.
#include "xml.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool name_start(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || b >= 0x80;
}

bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The code point `cp` as UTF-8 onto `out`; false for one XML does not
// allow as a character.
bool put_utf8(uint32_t cp, std::string *out) {
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!allowed)
        return false;
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

struct reader {
    const std::string &text;
    size_t at = 0;

    bool ends() const { return at >= text.size(); }
    bool looks_at(const char *s) const { return text.compare(at, std::char_traits<char>::length(s), s) == 0; }
    void skip_space() {
        while (!ends() && is_space(text[at]))
            ++at;
    }
    bool name(std::string *out) {
        if (ends() || !name_start(text[at]))
            return false;
        const size_t from = at;
        while (!ends() && name_char(text[at]))
            ++at;
        *out = text.substr(from, at - from);
        return true;
    }
    // The reference after "&" onto *out.
    outcome reference(std::string *out) {
        const size_t end = text.find(';', at);
        if (end == std::string::npos || end - at > 12)
            return failure("an \"&\" that starts no reference");
        const std::string ref = text.substr(at, end - at);
        at = end + 1;
        struct entity {
            const char *name;
            char c;
        };
        static const entity named[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        const entity *found =
            std::find_if(std::begin(named), std::end(named), [&](const entity &n) { return ref == n.name; });
        if (found != std::end(named)) {
            *out += found->c;
            return done();
        }
        if (ref.size() < 2 || ref[0] != '#')
            return failure("an unknown entity, &" + ref + ";");
        const bool hex = ref[1] == 'x';
        const size_t digits = hex ? 2 : 1;
        if (ref.size() <= digits)
            return failure("a character reference without digits");
        uint32_t cp = 0;
        for (size_t k = digits; k < ref.size(); ++k) {
            const char c = ref[k];
            uint32_t v = 0;
            if (c >= '0' && c <= '9')
                v = static_cast<uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                v = static_cast<uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                v = static_cast<uint32_t>(c - 'A' + 10);
            else
                return failure("a character reference that is no number, &" + ref + ";");
            cp = cp * (hex ? 16 : 10) + v;
            if (cp > 0x10FFFF)
                return failure("a character reference past Unicode, &" + ref + ";");
        }
        if (!put_utf8(cp, out))
            return failure("a character reference to no XML character, &" + ref + ";");
        return done();
    }
    // Passes over what may stand between elements: white space, comments,
    // processing instructions. Refuses a DOCTYPE and CDATA by name.
    outcome misc() {
        for (;;) {
            skip_space();
            if (looks_at("<!--")) {
                const size_t end = text.find("--", at + 4);
                if (end == std::string::npos)
                    return failure("a comment that does not end");
                if (text.compare(end, 3, "-->") != 0)
                    return failure("\"--\" inside a comment");
                at = end + 3;
            } else if (looks_at("<?")) {
                const size_t end = text.find("?>", at + 2);
                if (end == std::string::npos)
                    return failure("a processing instruction that does not end");
                at = end + 2;
            } else if (looks_at("<!DOCTYPE")) {
                return failure("a DOCTYPE, which pagesaw does not read");
            } else if (looks_at("<![CDATA[")) {
                return failure("CDATA, which pagesaw does not read");
            } else {
                return done();
            }
        }
    }
    outcome attribute_value(std::string *value) {
        if (ends() || (text[at] != '"' && text[at] != '\''))
            return failure("an attribute value not in quotes");
        const char quote = text[at++];
        for (;;) {
            if (ends())
                return failure("an attribute value that does not end");
            const char c = text[at];
            if (c == quote) {
                ++at;
                return done();
            }
            if (c == '<')
                return failure("a \"<\" in an attribute value");
            if (c == '&') {
                ++at;
                outcome ref = reference(value);
                if (!ref.ok())
                    return ref;
                continue;
            }
            *value += is_space(c) ? ' ' : c;
            ++at;
        }
    }
    // An attribute, from its name: its value onto `e`.
    outcome attribute(xml_element *e) {
        std::string key;
        if (!name(&key))
            return failure("a tag <" + e->name + "> that does not hold together");
        skip_space();
        if (ends() || text[at] != '=')
            return failure("an attribute " + key + " without \"=\"");
        ++at;
        skip_space();
        std::string value;
        outcome read = attribute_value(&value);
        if (!read.ok())
            return read;
        if (e->attribute(key) != nullptr)
            return failure("two attributes " + key + " in <" + e->name + ">");
        e->attributes.emplace_back(std::move(key), std::move(value));
        return done();
    }
    // A start tag from its "<": *empty when it closes itself (<a/>).
    outcome start_tag(xml_element *e, bool *empty) {
        ++at;   // "<"
        if (!name(&e->name))
            return failure("a \"<\" that starts no element");
        for (;;) {
            const size_t before = at;
            skip_space();
            *empty = looks_at("/>");
            if (*empty || looks_at(">")) {
                at += *empty ? 2 : 1;
                return done();
            }
            if (at == before)
                return failure("no white space before an attribute of <" + e->name + ">");
            outcome read = attribute(e);
            if (!read.ok())
                return read;
        }
    }
    // The end tag of <own>, from its "</".
    outcome end_tag(const std::string &own) {
        at += 2;
        std::string closing;
        if (!name(&closing) || closing != own)
            return failure("<" + own + "> closed by another end tag");
        skip_space();
        if (ends() || text[at] != '>')
            return failure("an end tag </" + own + "> that does not hold together");
        ++at;
        return done();
    }
    // One thing of an element's content that is not its end: markup
    // passed over, an element, a reference, a byte of text.
    outcome content(const std::string &own, std::vector<xml_element> *elements, int depth) {
        if (looks_at("<!--") || looks_at("<?") || looks_at("<!")) {
            outcome passed = misc();
            if (passed.ok() && looks_at("<!") && !looks_at("<!--"))
                return failure("a markup declaration inside <" + own + ">");
            return passed;
        }
        if (text[at] == '<')
            return element(elements, depth + 1);
        if (text[at] == '&') {
            ++at;
            std::string ignored;
            return reference(&ignored);
        }
        if (looks_at("]]>"))
            return failure("\"]]>\" in text");
        ++at;
        return done();
    }
    // An element from its "<", with everything inside it.
    outcome element(std::vector<xml_element> *elements, int depth) {
        if (depth > 256)
            return failure("elements nested too deep");
        xml_element e;
        bool empty = false;
        outcome read = start_tag(&e, &empty);
        if (!read.ok())
            return read;
        const std::string own = e.name;
        elements->push_back(std::move(e));
        while (!empty) {
            if (ends())
                return failure("<" + own + "> is not closed");
            if (looks_at("</"))
                return end_tag(own);
            read = content(own, elements, depth);
            if (!read.ok())
                return read;
        }
        return done();
    }
};

}   // namespace

const std::string *xml_element::attribute(const std::string &key) const {
    const auto found = std::find_if(attributes.begin(), attributes.end(),
                                    [&](const std::pair<std::string, std::string> &a) { return a.first == key; });
    return found == attributes.end() ? nullptr : &found->second;
}

outcome read_xml(const std::string &document, std::vector<xml_element> *elements) {
    elements->clear();
    // Line ends read as one LF, as the standard has a parser read them.
    std::string text;
    text.reserve(document.size());
    for (size_t k = 0; k < document.size(); ++k) {
        if (document[k] == '\r') {
            text += '\n';
            if (k + 1 < document.size() && document[k + 1] == '\n')
                ++k;
        } else {
            text += document[k];
        }
    }
    reader r{text};
    if (r.looks_at("\xEF\xBB\xBF"))
        r.at = 3;
    outcome read = r.misc();
    if (!read.ok())
        return read;
    if (r.ends() || text[r.at] != '<')
        return failure("no root element");
    read = r.element(elements, 0);
    if (!read.ok())
        return read;
    read = r.misc();
    if (!read.ok())
        return read;
    if (!r.ends())
        return failure("more after the root element");
    return done();
}
