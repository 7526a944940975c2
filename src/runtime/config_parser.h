/// The base of the XML configuration documents: the document, the logger its
/// messages reach, reading a file and writing it back or elsewhere.
#pragma once

#include "platform/log_message.h"
#include "platform/xml_platform.h"

#include <boost/filesystem/path.hpp>

namespace NComponent {
namespace NConfig {

class CConfigParser {
public:
    CConfigParser();
    ~CConfigParser();
    CConfigParser(const CConfigParser&) = delete;
    CConfigParser& operator=(const CConfigParser&) = delete;

    /// The logger of every message of the document.
    void setLogger(log4cxx::LoggerPtr logger);

    /// Reads `file`. A missing file gives one fatal message and false; a file
    /// that does not parse gives false with the XML layer's message only.
    bool parse(const boost::filesystem::path& file);

    /// Writes the document to `file` (temporary file renamed over it).
    bool write(const boost::filesystem::path& file);

    /// The same as `write`, reporting to `logger` instead of the document's.
    bool save(const boost::filesystem::path& file, log4cxx::LoggerPtr logger);

protected:
    using CDOMElement = NXmlPlatform::CXML_Parser::CDOMElement;
    using CDOMNodeList = NXmlPlatform::CXML_Parser::CDOMNodeList;
    using CDOMElements = NXmlPlatform::CDOMElements;

    /// Element `index` of a list read by a document's iterator; null after
    /// the error "Not found element nb.: <index>." when there is none.
    CDOMElement* elementAt(const CDOMNodeList* list, int index);

    /// Logs the error "Not found element: <path>.".
    void logMissingElement(const NXmlPlatform::CXMLHierPath& path);

    log4cxx::LoggerPtr logger;
    NXmlPlatform::CXML_Parser parser;
};

}  // namespace NConfig
}  // namespace NComponent
