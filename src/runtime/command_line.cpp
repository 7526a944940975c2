#include "runtime/command_line.h"

#include "platform/process.h"
#include "runtime/misc.h"

#include <string_view>

namespace NComponent {

namespace {

const char* const UNIX_FORM_QUOTED = " ;#&()'=";
const char* const WINDOWS_FORM_QUOTED = " ;&,=";

/// True when the reader would not take the text as (part of) one word: it
/// splits at blanks and tabs and acts on its operators.
bool breaksWord(const std::string& text) {
    return text.find_first_of(std::string(" \t") + NPlatform::COMMAND_LINE_OPERATORS) !=
           std::string::npos;
}

}  // namespace

CCommandLine::CCommandLine(EInterpreter interpreter_) : interpreter(interpreter_) {}

CCommandLine& CCommandLine::text(const std::string& fixed) {
    body += fixed;
    return *this;
}

CCommandLine& CCommandLine::operand(const boost::filesystem::path& value, EForm form) {
    return operand(value.string(), form);
}

CCommandLine& CCommandLine::operand(const std::string& value, EForm form) {
    if (!isPassable(value)) {
        refuse(value);
        return *this;
    }
    std::string written = value;
    bool quote = false;
    switch (form) {
    case UNIX_PATH:
        for (char& c : written)
            if (c == '\\')
                c = '/';
        quote = written.find_first_of(UNIX_FORM_QUOTED) != std::string::npos;
        break;
    case WINDOWS_PATH:
        for (char& c : written)
            if (c == '/')
                c = '\\';
        quote = written.find_first_of(WINDOWS_FORM_QUOTED) != std::string::npos;
        break;
    case AS_IS:
        break;
    }
    // An empty operand of its own would vanish and move the next into its place.
    const bool ownWord = body.empty() || body.back() == ' ';
    if (quote || breaksWord(written) || (written.empty() && ownWord))
        written = "\"" + written + "\"";
    body += written;
    return *this;
}

CCommandLine& CCommandLine::words(const std::string& text) {
    if (!areWords(text))
        refuse(text);
    else
        body += text;
    return *this;
}

std::string CCommandLine::line() const {
    switch (interpreter) {
    case KSH:
        return "ksh -c \"" + body + "\"";
    case CMD_WRAPPED:
        return "cmd /c \"" + body + "\"";
    case CMD:
        break;
    }
    // A program alone in two quotes keeps them; any further quote makes cmd
    // drop the first and the last quote of the line, so then the text is
    // wrapped in one more pair, as the wrapped lines are.
    if (!body.empty() && body.front() == '"' &&
        body.find('"', body.find('"', 1) + 1) != std::string::npos)
        return "cmd /c \"" + body + "\"";
    return "cmd /c " + body;
}

bool CCommandLine::isPassable(const std::string& value) {
    return isSingleLineValue(value) && value.find('"') == std::string::npos;
}

bool CCommandLine::areWords(const std::string& text) {
    if (!isPassable(text))
        return false;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    // "%", "!", "$" and backquotes stay: the line's reader never expands
    // them, so the tool gets them as they were written.
    return text.find_first_of(NPlatform::COMMAND_LINE_OPERATORS) == std::string::npos;
}

void CCommandLine::refuse(const std::string& value) {
    if (!isRefused)
        firstRefused = value;
    isRefused = true;
}

}  // namespace NComponent
