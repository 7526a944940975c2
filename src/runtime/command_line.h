/// The converters' command lines, all made by one builder: an operand reaches
/// its tool as one literal word, quoted as the line's interpreter needs, or
/// the line is refused before anything runs.
#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace NComponent {

/// One command line, assembled piece by piece in the order the tool's line
/// is written. Fixed text goes in as it stands; an operand is written in its
/// form and quoted when the form says so, or when it would not stay one word
/// otherwise (a blank, a tab, an operator of the line's reader, an empty word
/// of its own). A value that no quoting keeps one word (a double quote, CR, LF
/// or NUL) refuses the line: `refusedValue` then names the first such value.
class CCommandLine {
public:
    enum EInterpreter {
        KSH,         ///< ksh -c "<text>"
        CMD,         ///< cmd /c <text>, wrapped in one more pair of quotes when
                     ///< the text begins with one and holds more (cmd drops a
                     ///< leading quote and the last one as soon as a second
                     ///< operand is quoted)
        CMD_WRAPPED  ///< cmd /c "<text>"
    };
    enum EForm {
        UNIX_PATH,     ///< "\" as "/", quoted when holding one of " ;#&()'="
        WINDOWS_PATH,  ///< "/" as "\", quoted when holding one of " ;&,="
        AS_IS          ///< unchanged, quoted only where it would not stay one word
    };

    explicit CCommandLine(EInterpreter interpreter);

    /// Fixed text of the line: option names, fixed words, the blanks between
    /// pieces, redirection operators.
    CCommandLine& text(const std::string& fixed);

    /// One operand; it reaches the tool as one word together with any text
    /// written right before it without a blank ("-log=" and the path).
    CCommandLine& operand(const std::string& value, EForm form);
    CCommandLine& operand(const boost::filesystem::path& value, EForm form);
    CCommandLine& operand(const char* value, EForm form) {
        return operand(std::string(value), form);
    }

    /// Words the caller adds as they stand (a user's extra options): refused
    /// when they hold anything the line's reader would act on.
    CCommandLine& words(const std::string& words);

    bool refused() const { return isRefused; }
    /// The first value that refused the line, unchanged.
    const std::string& refusedValue() const { return firstRefused; }

    /// The complete line.
    std::string line() const;

    /// True when a value can be an operand of a line: no double quote (no
    /// interpreter here reads an escaped one), no CR, LF or NUL.
    static bool isPassable(const std::string& value);

    /// True when a text can stand in a line as words of its own: passable,
    /// without a tab or another control character and without an operator
    /// of the lines' reader. What an interpreter would expand ("%", "!", "$",
    /// backquotes) passes: the lines' reader leaves it as text.
    static bool areWords(const std::string& text);

private:
    void refuse(const std::string& value);

    EInterpreter interpreter;
    std::string body;
    bool isRefused = false;
    std::string firstRefused;
};

}  // namespace NComponent
