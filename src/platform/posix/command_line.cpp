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

const char* const BLANKS = " \t";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// Whether `token` equals `lowered` (lower case) once lowered itself.
bool equalsLowered(std::string_view token, std::string_view lowered) {
    if (token.size() != lowered.size())
        return false;
    for (std::string_view::size_type i = 0; i < token.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(token[i])) != lowered[i])
            return false;
    return true;
}

std::string slashes(std::string_view view) {
    std::string text(view);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

std::string_view::size_type skipBlanks(std::string_view text, std::string_view::size_type pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return pos;
}

/// The next blank-separated token from `pos` (no quote handling); `pos`
/// moves behind it.
std::string_view nextToken(std::string_view text, std::string_view::size_type& pos) {
    pos = skipBlanks(text, pos);
    const std::string_view::size_type start = pos;
    while (pos < text.size() && !isBlank(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

/// Which characters are in COMMAND_LINE_OPERATORS, looked up per character
/// of a line.
struct TOperatorTable {
    TOperatorTable() {
        for (const char* c = COMMAND_LINE_OPERATORS; *c; ++c)
            member[static_cast<unsigned char>(*c)] = true;
    }
    bool member[256] = {};
};

bool isOperator(char c) {
    static const TOperatorTable table;
    return table.member[static_cast<unsigned char>(c)];
}

/// cmd's reading of a tail that begins with a quote, with what the test of
/// the quoted text found.
struct TCmdText {
    std::string_view text;  // the command text; may lie in `joined`
    std::string joined;
    std::string tested;  // the quoted text as it was looked up, when it named a program
    std::string found;   // what the look-up would execute
};

/// "cmd /c": a tail that begins with a quote keeps its quotes only when it
/// holds exactly two and they enclose a program; otherwise the interpreter
/// drops the first and the last quote of the line, which is what lets the
/// wrapped form "cmd /c \"<program> <operands>\"" work.
void cmdCommandText(std::string_view tail, const TProgramFinder& find, TCmdText& out) {
    out.text = tail;
    if (tail.empty() || tail[0] != '"')
        return;
    const std::string_view::size_type last = tail.rfind('"');
    std::string_view::size_type quotes = 0;
    for (char c : tail)
        if (c == '"')
            ++quotes;
    if (quotes == 2) {
        std::string tested = slashes(tail.substr(1, last - 1));
        std::string found;
        if (find(tested, found)) {
            out.tested = std::move(tested);
            out.found = std::move(found);
            return;
        }
    }
    if (last == 0) {
        out.text = tail.substr(1);
        return;
    }
    if (last + 1 == tail.size()) {
        out.text = tail.substr(1, last - 1);
        return;
    }
    out.joined.reserve(tail.size() - 2);
    out.joined.append(tail.substr(1, last - 1)).append(tail.substr(last + 1));
    out.text = out.joined;
}

/// Appends `part` to `word`, each backslash as "/" with `mapBackslashes`.
void append(std::string& word, std::string_view part, bool mapBackslashes) {
    const std::string::size_type start = word.size();
    word.append(part);
    if (mapBackslashes)
        for (std::string::size_type i = start; i < word.size(); ++i)
            if (word[i] == '\\')
                word[i] = '/';
}

/// Whether the reader takes `c` outside quotes as a character of a word and
/// nothing else.
bool isPlainText(char c, bool operators) {
    return c != '"' && !isBlank(c) && !(operators && (c == '>' || isOperator(c)));
}

struct TToken {
    enum EKind { WORD, OUT, OUT_APPEND, ERR_TO_OUT };
    EKind kind;
    std::string text;
};

/// Splits an interpreter's command text into words and redirections. With
/// `operators` false every character but blanks and quotes is part of a word.
bool tokenize(std::string_view text, TCommand::EInterpreter interpreter,
              std::vector<TToken>& tokens, std::string& errorText) {
    const bool operators = interpreter != TCommand::NONE;
    const bool mapBackslashes = interpreter == TCommand::CMD;
    std::string word;
    bool inWord = false;  // a quoted empty text is a word too
    bool quotedPart = false;
    bool inQuotes = false;
    const auto flush = [&]() {
        if (inWord)
            tokens.push_back({TToken::WORD, std::move(word)});
        word.clear();
        inWord = quotedPart = false;
    };
    for (std::string_view::size_type i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            // The quoted text up to the closing quote (or the end) at once.
            std::string_view::size_type end = text.find('"', i);
            if (end == std::string_view::npos)
                end = text.size();
            append(word, text.substr(i, end - i), mapBackslashes);
            if (end < text.size())
                inQuotes = false;
            i = end < text.size() ? end : text.size() - 1;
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
            const std::string_view::size_type opStart = named ? i - 1 : i;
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
                std::string_view::size_type end = i + 2;
                while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                    ++end;
                const std::string_view target = text.substr(i + 2, end - i - 2);
                if (stream != 2 || target != "1") {
                    errorText = "Unsupported redirection '" +
                                std::string(text.substr(opStart, end - opStart)) +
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
        if (operators && isOperator(c)) {
            errorText = std::string("Unsupported operator '") + c +
                        "' in the command line (commands run without a shell).";
            return false;
        }
        // The run of characters that are nothing but text, at once.
        std::string_view::size_type end = i + 1;
        while (end < text.size() && isPlainText(text[end], operators))
            ++end;
        append(word, text.substr(i, end - i), mapBackslashes);
        inWord = true;
        i = end - 1;
    }
    if (inQuotes && interpreter == TCommand::KSH) {
        // ksh would not run a text with an open quote; cmd reads to the end.
        errorText = "Unbalanced double quote in the command line.";
        return false;
    }
    flush();
    return true;
}

bool isExecutableFile(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode) && ::access(path, X_OK) == 0;
}

}  // namespace

TReadResult readCommandLine(std::string_view line, const TProgramTest& isProgram) {
    return readCommandLine(line, [&isProgram](const std::string& program, std::string&) {
        return isProgram(program);
    });
}

TReadResult readCommandLine(std::string_view line, const TProgramFinder& find) {
    TReadResult result;
    TCommand& command = result.command;
    TCmdText cmd;
    std::string_view text = line;

    std::string_view::size_type pos = 0;
    const std::string_view first = nextToken(line, pos);
    std::string_view::size_type afterOption = pos;
    const std::string_view option = nextToken(line, afterOption);
    if ((equalsLowered(first, "cmd") || equalsLowered(first, "cmd.exe")) &&
        equalsLowered(option, "/c")) {
        command.interpreter = TCommand::CMD;
        cmdCommandText(line.substr(skipBlanks(line, afterOption)), find, cmd);
        text = cmd.text;
    } else if (equalsLowered(first, "ksh") && option == "-c") {
        command.interpreter = TCommand::KSH;
        const std::string_view::size_type open = skipBlanks(line, afterOption);
        const std::string_view::size_type close = line.rfind('"');
        if (open >= line.size() || line[open] != '"' || close == open ||
            line.find_first_not_of(BLANKS, close + 1) != std::string_view::npos) {
            result.errorText = "The command text of \"ksh -c\" must stand in double quotes.";
            return result;
        }
        text = line.substr(open + 1, close - open - 1);
    }

    std::vector<TToken> tokens;
    tokens.reserve(16);  // a converter's line: its program, a few options, a log
    if (!tokenize(text, command.interpreter, tokens, result.errorText))
        return result;
    command.words.reserve(tokens.size());

    for (std::vector<TToken>::size_type i = 0; i < tokens.size(); ++i) {
        TToken& token = tokens[i];
        switch (token.kind) {
        case TToken::WORD:
            command.words.push_back(std::move(token.text));
            break;
        case TToken::OUT:
        case TToken::OUT_APPEND:
            if (i + 1 >= tokens.size() || tokens[i + 1].kind != TToken::WORD ||
                tokens[i + 1].text.empty()) {
                result.errorText = "A redirection in the command line names no file.";
                return result;
            }
            command.files.push_back(
                {std::move(tokens[i + 1].text), token.kind == TToken::OUT_APPEND});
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
    // The quoted program found by cmd's rule is the one to start only when
    // nothing was written right after its closing quote.
    if (!cmd.found.empty() && command.words.front() == cmd.tested)
        command.program = std::move(cmd.found);
    result.ok = true;
    return result;
}

namespace {

/// The search of findProgram; the text of why nothing was found is made only
/// with `explain`.
TProgramLookup lookUpProgram(std::string_view program, std::string_view pathValue,
                             bool backslashEntries, bool explain) {
    TProgramLookup result;
    if (program.find('/') != std::string_view::npos) {
        if (program[0] != '/') {
            if (explain)
                result.errorText =
                    "The program is named by a relative path: '" + std::string(program) +
                    "'; only absolute paths and names found through absolute PATH entries are "
                    "run.";
            return result;
        }
        std::string path(program);
        if (!isExecutableFile(path.c_str())) {
            if (explain) {
                struct stat info;
                const int error = ::stat(path.c_str(), &info) == 0 ? EACCES : ENOENT;
                result.errorText = formatSystemError(error, true);
            }
            return result;
        }
        result.found = true;
        result.path = std::move(path);
        return result;
    }
    if (!program.empty()) {
        // One text for every candidate: the entry, the name, and ".exe".
        std::string candidate;
        std::string_view::size_type start = 0;
        while (start <= pathValue.size()) {
            std::string_view::size_type end = pathValue.find(':', start);
            if (end == std::string_view::npos)
                end = pathValue.size();
            candidate.clear();
            for (char c : pathValue.substr(start, end - start))
                if (c != '"')
                    candidate += (backslashEntries && c == '\\') ? '/' : c;
            start = end + 1;
            if (candidate.empty() || candidate[0] != '/')
                continue;  // the current directory and relative entries are never searched
            if (candidate.back() != '/')
                candidate += '/';
            candidate.append(program);
            if (!isExecutableFile(candidate.c_str())) {
                candidate += ".exe";
                if (!isExecutableFile(candidate.c_str()))
                    continue;
            }
            result.found = true;
            result.path = std::move(candidate);
            return result;
        }
    }
    if (explain)
        result.errorText = formatSystemError(ENOENT, true);
    return result;
}

}  // namespace

TProgramLookup findProgram(std::string_view program, std::string_view pathValue,
                           bool backslashEntries) {
    return lookUpProgram(program, pathValue, backslashEntries, true);
}

bool isProgramFound(std::string_view program, std::string_view pathValue, bool backslashEntries,
                    std::string* path) {
    TProgramLookup lookup = lookUpProgram(program, pathValue, backslashEntries, false);
    if (lookup.found && path)
        *path = std::move(lookup.path);
    return lookup.found;
}

}  // namespace NPosix
}  // namespace NPlatform
