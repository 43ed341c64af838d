// A small reader of XML documents, for the layout.xml of a cartridge
// package: the elements and their attributes, in document order, as an
// XML parser gives them. See xml.cpp for what it reads and refuses.
#ifndef PAGESAW_XML_H
#define PAGESAW_XML_H

#include <string>
#include <utility>
#include <vector>

#include "outcome.h"

struct xml_element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;   // values decoded
    // The attribute `key`'s value; nullptr when the element has none.
    const std::string *attribute(const std::string &key) const;
};

// The elements of `document`. Not done, saying why, for what is
// no well-formed document or what this reader does not take (a DOCTYPE,
// CDATA).
outcome read_xml(const std::string &document, std::vector<xml_element> *elements);

#endif
