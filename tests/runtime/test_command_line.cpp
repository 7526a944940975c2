// The converters' command lines as their tools receive them: every operand
// one literal word, whatever it holds, or the line refused.

#include "runtime/command_line.h"

#include "platform/posix/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using NComponent::CCommandLine;
using NPlatform::NPosix::readCommandLine;

// What a user's directory or name may hold.
const struct {
    const char* name;
    std::string text;
} PASSED[] = {
    {"blank", "a b"},        {"tab", "a\tb"},
    {"greater", "a>b"},      {"less", "a<b"},
    {"pipe", "a|b"},         {"ampersand", "a&b"},
    {"caret", "a^b"},        {"semicolon", "a;b"},
    {"percent", "a%PATH%b"}, {"exclamation", "a!b!"},
    {"dollar", "a$HOME"},    {"backquote", "a`id`"},
    {"apostrophe", "a'b"},   {"non-ASCII", "bibliothèque ü"},
    {"2>&1 text", "x 2>&1"}, {"leading greater", ">a"},
    {"empty", ""},
};
const struct {
    const char* name;
    std::string text;
} REFUSED[] = {
    {"double quote", "a\"b"},
    {"CR", "a\rb"},
    {"LF", "a\nb"},
    {"NUL", std::string("a\0b", 3)},
};

// Every interpreter and form, with the operand as the tool, as an operand of
// its own, attached to an option, and as the file a redirection names.
const struct {
    const char* name;
    CCommandLine::EInterpreter interpreter;
    CCommandLine::EForm form;
} LINES[] = {
    {"ksh, forward slashes", CCommandLine::KSH, CCommandLine::UNIX_PATH},
    {"cmd, backslashes", CCommandLine::CMD, CCommandLine::WINDOWS_PATH},
    {"cmd, forward slashes", CCommandLine::CMD, CCommandLine::UNIX_PATH},
    {"cmd, as it stands", CCommandLine::CMD, CCommandLine::AS_IS},
    {"wrapped cmd, backslashes", CCommandLine::CMD_WRAPPED, CCommandLine::WINDOWS_PATH},
    {"wrapped cmd, as it stands", CCommandLine::CMD_WRAPPED, CCommandLine::AS_IS},
};

bool anyProgram(const std::string&) { return true; }
bool noProgram(const std::string&) { return false; }

TEST(CommandLineBuilder, EveryOperandReachesTheToolAsOneWord) {
    for (const auto& line : LINES) {
        for (const auto& value : PASSED) {
            const std::string dir = "/my tools/" + value.text;
            const std::string file = "/w d/" + value.text + "/o.log";
            CCommandLine command(line.interpreter);
            command.operand(dir + "/t.exe", line.form)
                .text(" -a ")
                .operand(value.text, line.form)
                .text(" -qycpath=")
                .operand("/w d/" + value.text, line.form)
                .text(" -z")
                .text(" > ")
                .operand(file, line.form)
                .text(" 2>>&1");
            ASSERT_FALSE(command.refused()) << line.name << ", " << value.name;
            // cmd keeps the quotes of a program named alone in two quotes only
            // when it exists: the line must parse either way.
            for (const auto isProgram : {anyProgram, noProgram}) {
                const auto read = readCommandLine(command.line(), isProgram);
                ASSERT_TRUE(read.ok) << line.name << ", " << value.name << ": " << command.line()
                                     << ": " << read.errorText;
                const std::vector<std::string> expected = {dir + "/t.exe", "-a", value.text,
                                                           "-qycpath=/w d/" + value.text, "-z"};
                EXPECT_EQ(read.command.words, expected)
                    << line.name << ", " << value.name << ": " << command.line();
                ASSERT_EQ(read.command.files.size(), 1u) << line.name << ", " << value.name;
                EXPECT_EQ(read.command.files[0].path, file) << line.name << ", " << value.name;
                EXPECT_EQ(read.command.standardError, read.command.standardOutput);
            }
        }
    }
}

TEST(CommandLineBuilder, WhatNoQuotingKeepsOneWordRefusesTheLine) {
    for (const auto& line : LINES) {
        for (const auto& value : REFUSED) {
            CCommandLine command(line.interpreter);
            command.operand(std::string("/t/t.exe"), line.form)
                .text(" -a ")
                .operand("/w/" + value.text, line.form)
                .text(" -b ")
                .operand("/w/second\"", line.form);
            EXPECT_TRUE(command.refused()) << line.name << ", " << value.name;
            EXPECT_EQ(command.refusedValue(), "/w/" + value.text)
                << line.name << ", " << value.name;
        }
    }
}

// Where nothing needs quoting, the line is the tool's own line byte for byte.
TEST(CommandLineBuilder, PlainOperandsStandAsTheToolsLinesWriteThem) {
    CCommandLine seed(CCommandLine::CMD);
    seed.operand(std::string("C:/t/bin/lorvane.exe"), CCommandLine::WINDOWS_PATH)
        .text(" -CreateSeed")
        .text(" -qycpath=")
        .operand(std::string("C:\\w\\seed_library\\Library.qyc"), CCommandLine::UNIX_PATH)
        .text(" > ")
        .operand(std::string("C:/w/log/lorvane.log"), CCommandLine::WINDOWS_PATH)
        .text(" 2>>&1");
    EXPECT_EQ(seed.line(),
              "cmd /c C:\\t\\bin\\lorvane.exe -CreateSeed -qycpath=C:/w/seed_library/Library.qyc > "
              "C:\\w\\log\\lorvane.log 2>>&1");
    // The forms quote on their own characters, blank or not.
    CCommandLine forms(CCommandLine::KSH);
    forms.operand(std::string("/t/(x)"), CCommandLine::UNIX_PATH)
        .text(" ")
        .operand(std::string("a=b"), CCommandLine::UNIX_PATH)
        .text(" ")
        .operand(std::string("a,b"), CCommandLine::WINDOWS_PATH)
        .text(" ")
        .operand(std::string("a,b=c"), CCommandLine::AS_IS);
    EXPECT_EQ(forms.line(), "ksh -c \"\"/t/(x)\" \"a=b\" \"a,b\" a,b=c\"");
    // A quoted tool alone in its quotes stands as cmd keeps it; with a
    // further quoted operand the line gets one more pair of quotes.
    CCommandLine quotedTool(CCommandLine::CMD);
    quotedTool.operand(std::string("/my t/x.exe"), CCommandLine::WINDOWS_PATH).text(" -a");
    EXPECT_EQ(quotedTool.line(), "cmd /c \"\\my t\\x.exe\" -a");
    quotedTool.text(" ").operand(std::string("b c"), CCommandLine::AS_IS);
    EXPECT_EQ(quotedTool.line(), "cmd /c \"\"\\my t\\x.exe\" -a \"b c\"\"");
}

TEST(CommandLineBuilder, WordsMayHoldNothingTheReaderActsOn) {
    for (const char* text : {"-p -g x=1 a,b (c) 'd' #e ü", "%PATH%", "-q!", "`id`", "$HOME"})
        EXPECT_TRUE(CCommandLine::areWords(text)) << text;
    for (const char* text : {"-p;x", "-p > f", "-p|x", "-p&x", "-p^x", "-p<x", "-p\"x", "-p\tx",
                             "-p\x7fx", "-p\nx", "-p\rx", "-p\x01x", "-p\x1bx", "-p\vx"})
        EXPECT_FALSE(CCommandLine::areWords(text)) << text;
    CCommandLine command(CCommandLine::CMD_WRAPPED);
    command.operand(std::string("/t/x.exe"), CCommandLine::WINDOWS_PATH).text(" ").words("-z;x");
    EXPECT_TRUE(command.refused());
    EXPECT_EQ(command.refusedValue(), "-z;x");
}

}  // namespace
