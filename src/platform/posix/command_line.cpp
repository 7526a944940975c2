#include "platform/posix/command_line.h"

#include "platform/file_system.h"
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace NPlatform {
namespace NPosix {

namespace {

const std::string BLANKS = " \t";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string slashes(std::string text) {
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

std::string::size_type skipBlanks(const std::string& text, std::string::size_type pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

/// The next blank-separated token from `pos` (no quote handling); `pos`
/// moves behind it.
std::string nextToken(const std::string& text, std::string::size_type& pos) {
    pos = skipBlanks(text, pos);
    const std::string::size_type start = pos;
    while (pos < text.size() && !isBlank(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

/// "cmd /c": a tail that begins with a quote keeps its quotes only when it
/// holds exactly two and they enclose a program; otherwise the interpreter
/// drops the first and the last quote of the line, which is what lets the
/// wrapped form "cmd /c \"<program> <operands>\"" work.
std::string cmdCommandText(const std::string& tail, const TProgramTest& isProgram) {
    if (tail.empty() || tail[0] != '"')
        return tail;
    const std::string::size_type last = tail.rfind('"');
    std::string::size_type quotes = 0;
    for (char c : tail)
        if (c == '"')
            ++quotes;
    if (quotes == 2 && isProgram(slashes(tail.substr(1, last - 1))))
        return tail;
    if (last == 0)
        return tail.substr(1);
    return tail.substr(1, last - 1) + tail.substr(last + 1);
}

struct TToken {
    enum EKind { WORD, OUT, OUT_APPEND, ERR_TO_OUT };
    EKind kind;
    std::string text;
};

/// Splits an interpreter's command text into words and redirections. With
/// `operators` false every character but blanks and quotes is part of a word.
bool tokenize(const std::string& text, TCommand::EInterpreter interpreter,
              std::vector<TToken>& tokens, std::string& errorText) {
    const bool operators = interpreter != TCommand::NONE;
    const bool mapBackslashes = interpreter == TCommand::CMD;
    std::string word;
    bool inWord = false;  // a quoted empty text is a word too
    bool quotedPart = false;
    bool inQuotes = false;
    const auto flush = [&]() {
        if (inWord)
            tokens.push_back({TToken::WORD, word});
        word.clear();
        inWord = quotedPart = false;
    };
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else
                word += (mapBackslashes && c == '\\') ? '/' : c;
            continue;
        }
        if (c == '"') {
            inQuotes = inWord = quotedPart = true;
            continue;
        }
        if (isBlank(c)) {
            flush();
            continue;
        }
        if (operators && c == '>') {
            // "2>" and "1>" name the stream; any other text before ">" ends a word.
            const bool named = inWord && !quotedPart && (word == "1" || word == "2");
            const std::string::size_type opStart = named ? i - 1 : i;
            int stream = 1;
            if (named) {
                stream = word == "2" ? 2 : 1;
                word.clear();
                inWord = false;
            } else {
                flush();
            }
            const bool append = i + 1 < text.size() && text[i + 1] == '>';
            if (append)
                ++i;
            if (i + 1 < text.size() && text[i + 1] == '&') {
                std::string::size_type end = i + 2;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                    ++end;
                const std::string target = text.substr(i + 2, end - i - 2);
                if (stream != 2 || target != "1") {
                    errorText = "Unsupported redirection '" + text.substr(opStart, end - opStart) +
                                "' in the command line (commands run without a shell).";
                    return false;
                }
                tokens.push_back({TToken::ERR_TO_OUT, std::string()});
                i = end - 1;
                continue;
            }
            if (stream == 2) {
                errorText = std::string("Unsupported redirection '2") + (append ? ">>" : ">") +
                            "' in the command line (commands run without a shell).";
                return false;
            }
            tokens.push_back({append ? TToken::OUT_APPEND : TToken::OUT, std::string()});
            continue;
        }
        // ">" was taken above: what is left of the set is refused.
        if (operators && c != '\0' && std::strchr(COMMAND_LINE_OPERATORS, c) != nullptr) {
            errorText = std::string("Unsupported operator '") + c +
                        "' in the command line (commands run without a shell).";
            return false;
        }
        word += (mapBackslashes && c == '\\') ? '/' : c;
        inWord = true;
    }
    if (inQuotes && interpreter == TCommand::KSH) {
        // ksh would not run a text with an open quote; cmd reads to the end.
        errorText = "Unbalanced double quote in the command line.";
        return false;
    }
    flush();
    return true;
}

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

TReadResult readCommandLine(const std::string& line, const TProgramTest& isProgram) {
    TReadResult result;
    TCommand& command = result.command;
    std::string text = line;

    std::string::size_type pos = 0;
    const std::string first = lower(nextToken(line, pos));
    std::string::size_type afterOption = pos;
    const std::string option = nextToken(line, afterOption);
    if ((first == "cmd" || first == "cmd.exe") && lower(option) == "/c") {
        command.interpreter = TCommand::CMD;
        text = cmdCommandText(line.substr(skipBlanks(line, afterOption)), isProgram);
    } else if (first == "ksh" && option == "-c") {
        command.interpreter = TCommand::KSH;
        const std::string::size_type open = skipBlanks(line, afterOption);
        const std::string::size_type close = line.rfind('"');
        if (open >= line.size() || line[open] != '"' || close == open ||
            line.find_first_not_of(BLANKS, close + 1) != std::string::npos) {
            result.errorText = "The command text of \"ksh -c\" must stand in double quotes.";
            return result;
        }
        text = line.substr(open + 1, close - open - 1);
    }

    std::vector<TToken> tokens;
    if (!tokenize(text, command.interpreter, tokens, result.errorText))
        return result;

    for (std::vector<TToken>::size_type i = 0; i < tokens.size(); ++i) {
        const TToken& token = tokens[i];
        switch (token.kind) {
        case TToken::WORD:
            command.words.push_back(token.text);
            break;
        case TToken::OUT:
        case TToken::OUT_APPEND:
            if (i + 1 >= tokens.size() || tokens[i + 1].kind != TToken::WORD ||
                tokens[i + 1].text.empty()) {
                result.errorText = "A redirection in the command line names no file.";
                return result;
            }
            command.files.push_back({tokens[i + 1].text, token.kind == TToken::OUT_APPEND});
            command.standardOutput = static_cast<int>(command.files.size()) - 1;
            ++i;
            break;
        case TToken::ERR_TO_OUT:
            // As a shell does it: the error stream goes where the output goes now.
            command.standardError = command.standardOutput;
            break;
        }
    }
    if (command.words.empty() || command.words.front().empty()) {
        result.errorText = "The command line names no program.";
        return result;
    }
    result.ok = true;
    return result;
}

namespace {

/// The search of findProgram; the text of why nothing was found is made only
/// with `explain`.
TProgramLookup lookUpProgram(const std::string& program, const std::string& pathValue,
                             bool backslashEntries, bool explain) {
    TProgramLookup result;
    if (program.find('/') != std::string::npos) {
        if (program[0] != '/') {
            if (explain)
                result.errorText =
                    "The program is named by a relative path: '" + program +
                    "'; only absolute paths and names found through absolute PATH entries are "
                    "run.";
            return result;
        }
        if (!isExecutableFile(program)) {
            if (explain) {
                struct stat info;
                const int error = ::stat(program.c_str(), &info) == 0 ? EACCES : ENOENT;
                result.errorText = formatSystemError(error, true);
            }
            return result;
        }
        result.found = true;
        result.path = program;
        return result;
    }
    if (!program.empty()) {
        std::string::size_type start = 0;
        while (start <= pathValue.size()) {
            std::string::size_type end = pathValue.find(':', start);
            if (end == std::string::npos)
                end = pathValue.size();
            std::string entry;
            for (char c : pathValue.substr(start, end - start))
                if (c != '"')
                    entry += (backslashEntries && c == '\\') ? '/' : c;
            start = end + 1;
            if (entry.empty() || entry[0] != '/')
                continue;  // the current directory and relative entries are never searched
            if (entry.back() != '/')
                entry += '/';
            for (const std::string& candidate : {entry + program, entry + program + ".exe"}) {
                if (isExecutableFile(candidate)) {
                    result.found = true;
                    result.path = candidate;
                    return result;
                }
            }
        }
    }
    if (explain)
        result.errorText = formatSystemError(ENOENT, true);
    return result;
}

}  // namespace

TProgramLookup findProgram(const std::string& program, const std::string& pathValue,
                           bool backslashEntries) {
    return lookUpProgram(program, pathValue, backslashEntries, true);
}

bool isProgramFound(const std::string& program, const std::string& pathValue,
                    bool backslashEntries) {
    return lookUpProgram(program, pathValue, backslashEntries, false).found;
}

}  // namespace NPosix
}  // namespace NPlatform
