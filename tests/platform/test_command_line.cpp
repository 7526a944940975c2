// How command lines are read without a shell, and how programs are found.

#include "platform/posix/command_line.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = boost::filesystem;
using NPlatform::NPosix::findProgram;
using NPlatform::NPosix::isProgramFound;
using NPlatform::NPosix::readCommandLine;
using NPlatform::NPosix::TCommand;

// Where the two standard streams go in a case: "" for nowhere, else
// "file" or "file (append)".
struct TCase {
    // Also becomes the test's name once punctuation is replaced, so two names must differ in more
    // than punctuation.
    const char* name;
    std::string line;
    // The words after quoting is resolved, the program first. Left empty in error cases, where
    // they are not compared.
    std::vector<std::string> words;
    std::string standardOutput;
    std::string standardError;
    std::string error;  // a text the error must contain; "" when the line runs
};

// Turns a stream's index into the text form used in TCase. A negative index means the stream goes
// to no file; any other must be a valid position in command.files, as it is not checked here.
std::string describe(const TCommand& command, int index) {
    if (index < 0)
        return "";
    const auto& file = command.files[static_cast<std::size_t>(index)];
    return file.path + (file.append ? " (append)" : "");
}

// The programs that "exist" for cmd's rule on a tail in two quotes.
bool knownProgram(const std::string& program) {
    // The paths have forward slashes because the reader has already converted a cmd line's
    // backslashes when it asks. The text "/t/bin/lorvane.exe -CreateSeed" is not in the set
    // although its program is, and that is what makes the wrapped form lose its quotes.
    static const std::set<std::string> programs = {"/t/my tools/lorvane.exe", "/t/bin/lorvane.exe"};
    return programs.count(program) != 0;
}

// Redirections apply from left to right: "2>&1" after ">> file" sends both streams to the file,
// but before "> file" it leaves the error stream nowhere. Under cmd backslashes become slashes,
// under ksh they stay. With more than two quotes cmd drops the first and the last, so "\t\a.exe"
// "x y" tail becomes \t\a.exe" "x y tail; the remaining pair encloses just the blank, which gives
// the words "/t/a.exe x", "y" and "tail".
const TCase CASES[] = {
    // ---- ksh -c, as the catalog and symbol converters are run --------------
    {"ksh: quoted operands stay one word",
     R"(ksh -c "/t/vorpex.exe -i "/lib/my cat" -o /n/x.jxf -s TVX >> /w/log/vorpex.log 2>&1")",
     {"/t/vorpex.exe", "-i", "/lib/my cat", "-o", "/n/x.jxf", "-s", "TVX"},
     "/w/log/vorpex.log (append)",
     "/w/log/vorpex.log (append)",
     ""},
    {"ksh: quoted log file",
     R"(ksh -c "/t/divez2er.exe -nostart >> "/w b/log/sc.log" 2>&1")",
     {"/t/divez2er.exe", "-nostart"},
     "/w b/log/sc.log (append)",
     "/w b/log/sc.log (append)",
     ""},
    {"ksh: operators inside quotes are text",
     R"(ksh -c "/t/x "a;b|c&d<e^f" ")",
     {"/t/x", "a;b|c&d<e^f"},
     "",
     "",
     ""},
    {"ksh: nothing is expanded",
     "ksh -c \"/t/x $HOME `id` * %PATH% ~\"",
     {"/t/x", "$HOME", "`id`", "*", "%PATH%", "~"},
     "",
     "",
     ""},
    {"ksh: backslashes stay", R"(ksh -c "/t/x a\b")", {"/t/x", "a\\b"}, "", "", ""},
    {"ksh: an empty quoted word", R"(ksh -c "/t/x "" b")", {"/t/x", "", "b"}, "", "", ""},
    {"ksh: redirection without blanks",
     R"(ksh -c "/t/x>>/w/o.log")",
     {"/t/x"},
     "/w/o.log (append)",
     "",
     ""},
    {"ksh: error stream copied before the output moves stays",
     R"(ksh -c "/t/x 2>&1 > /w/o.log")",
     {"/t/x"},
     "/w/o.log",
     "",
     ""},
    {"ksh: semicolon refused",
     R"(ksh -c "/t/x; rm -rf /")",
     {},
     "",
     "",
     "Unsupported operator ';'"},
    {"ksh: pipe refused", R"(ksh -c "/t/x | tee /w/o")", {}, "", "", "Unsupported operator '|'"},
    {"ksh: ampersand refused", R"(ksh -c "/t/x &")", {}, "", "", "Unsupported operator '&'"},
    {"ksh: input redirection refused",
     R"(ksh -c "/t/x < /etc/passwd")",
     {},
     "",
     "",
     "Unsupported operator '<'"},
    {"ksh: text after the closing quote",
     R"(ksh -c "/t/x" y)",
     {},
     "",
     "",
     "must stand in double quotes"},
    {"ksh: no quotes", "ksh -c /t/x", {}, "", "", "must stand in double quotes"},
    {"ksh: one quote only", "ksh -c \"/t/x", {}, "", "", "must stand in double quotes"},
    {"ksh: an open quote inside", R"(ksh -c "/t/x "a b")", {}, "", "", "Unbalanced double quote"},
    {"ksh: no program", R"(ksh -c "> /w/o.log")", {}, "", "", "names no program"},

    // ---- cmd /c, as Lorvane, tvx2pdb, jxf2partsdb and vylib2qyc are run ------
    {"cmd: the seed line with a blank in the working directory",
     R"(cmd /c \t\bin\lorvane.exe -CreateSeed -qycpath="/w b/seed_library/Library.qyc" -log="/w b/log/lorvane_int.log" > "\w b\log\lorvane.log" 2>>&1)",
     {"/t/bin/lorvane.exe", "-CreateSeed", "-qycpath=/w b/seed_library/Library.qyc",
      "-log=/w b/log/lorvane_int.log"},
     "/w b/log/lorvane.log",
     "/w b/log/lorvane.log",
     ""},
    {"cmd: a quoted program alone in quotes stands",
     R"(cmd /c "\t\my tools\lorvane.exe" -CreateSeed -qycpath=/w/s/Library.qyc > \w\log\lorvane.log 2>>&1)",
     {"/t/my tools/lorvane.exe", "-CreateSeed", "-qycpath=/w/s/Library.qyc"},
     "/w/log/lorvane.log",
     "/w/log/lorvane.log",
     ""},
    {"cmd: the wrapped form loses its outer quotes",
     R"(cmd /c "\t\tvx2pdb.exe -z -x -o -m "\w b\sym" \w\cfg\tvx.caf \n\in.jxf")",
     {"/t/tvx2pdb.exe", "-z", "-x", "-o", "-m", "/w b/sym", "/w/cfg/tvx.caf", "/n/in.jxf"},
     "",
     "",
     ""},
    {"cmd: two quotes around more than a program are removed",
     R"(cmd /c "\t\bin\lorvane.exe -CreateSeed")",
     {"/t/bin/lorvane.exe", "-CreateSeed"},
     "",
     "",
     ""},
    {"cmd: more than two quotes lose the first and the last",
     R"(cmd /c "\t\a.exe" "x y" tail)",
     {"/t/a.exe x", "y", "tail"},
     "",
     "",
     ""},
    {"cmd: the vylib2qyc line",
     R"(cmd /c "\n\qy\win32\bin\vylib2qyc.exe -CentralLib=\w\Library\Library.qyc -Partition=gates -LogFile=\w\log\vylib2qyc.log >> \w\log\symbol_converter.log 2>&1")",
     {"/n/qy/win32/bin/vylib2qyc.exe", "-CentralLib=/w/Library/Library.qyc", "-Partition=gates",
      "-LogFile=/w/log/vylib2qyc.log"},
     "/w/log/symbol_converter.log (append)",
     "/w/log/symbol_converter.log (append)",
     ""},
    {"cmd: the jxf2partsdb line",
     R"(cmd /c jxf2partsdb -w -i \n\c\a.jxf -o "\w b\Library\PartsDBLibs\a.pdb" -l \w\log\j.log -c \w\Library\Library.qyc)",
     {"jxf2partsdb", "-w", "-i", "/n/c/a.jxf", "-o", "/w b/Library/PartsDBLibs/a.pdb", "-l",
      "/w/log/j.log", "-c", "/w/Library/Library.qyc"},
     "",
     "",
     ""},
    {"cmd: output replaced, error stream nowhere",
     R"(cmd /c \t\x.exe > \w\o.log)",
     {"/t/x.exe"},
     "/w/o.log",
     "",
     ""},
    {"cmd: case of the prefix does not count", R"(CMD /C \t\x.exe)", {"/t/x.exe"}, "", "", ""},
    {"cmd: percent variables stay text",
     R"(cmd /c \t\x.exe %PATH%)",
     {"/t/x.exe", "%PATH%"},
     "",
     "",
     ""},
    {"cmd: ampersand refused",
     R"(cmd /c \t\x.exe & del \w)",
     {},
     "",
     "",
     "Unsupported operator '&'"},
    {"cmd: caret refused", R"(cmd /c \t\x.exe ^& y)", {}, "", "", "Unsupported operator '^'"},
    {"cmd: pipe refused", R"(cmd /c \t\x.exe | more)", {}, "", "", "Unsupported operator '|'"},
    {"cmd: error stream to a file refused",
     R"(cmd /c \t\x.exe 2> \w\e.log)",
     {},
     "",
     "",
     "Unsupported redirection '2>'"},
    {"cmd: output to the error stream refused",
     R"(cmd /c \t\x.exe 1>&2)",
     {},
     "",
     "",
     "Unsupported redirection '1>&2'"},
    {"cmd: redirection without a file", R"(cmd /c \t\x.exe >)", {}, "", "", "names no file"},
    {"cmd: empty tail", "cmd /c ", {}, "", "", "names no program"},

    // ---- a line without an interpreter: the words as they stand ----------------
    {"direct: no operators without an interpreter",
     R"(/t/x a|b "c d" > e)",
     {"/t/x", "a|b", "c d", ">", "e"},
     "",
     "",
     ""},
};

// Failures name the case rather than dump its bytes.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<TCase> {};

TEST_P(CommandLineTest, ReadsAsTheInterpreterWould) {
    const TCase& c = GetParam();
    // The lookup is a fixed set, so the outcome does not depend on the programs installed on the
    // machine.
    const auto result = readCommandLine(c.line, knownProgram);
    // A refused line has no command worth comparing, so the case ends after its error text.
    if (!c.error.empty()) {
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.errorText.find(c.error), std::string::npos) << result.errorText;
        return;
    }
    ASSERT_TRUE(result.ok) << result.errorText;
    EXPECT_EQ(result.command.words, c.words);
    EXPECT_EQ(describe(result.command, result.command.standardOutput), c.standardOutput);
    EXPECT_EQ(describe(result.command, result.command.standardError), c.standardError);
}

INSTANTIATE_TEST_SUITE_P(Lines, CommandLineTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<TCase>& test) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "cmd: empty tail" becomes "cmd__empty_tail".
                             std::string name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can hold.
                             for (const char* p = test.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The table compares the streams as text and could not tell one shared file from the same file
// listed twice. Here the indexes themselves must be equal and the list must hold a single entry.
TEST(CommandLine, OneFileForBothStreamsIsOneRedirection) {
    const auto result = readCommandLine(R"(ksh -c "/t/x >> /w/o.log 2>&1")", knownProgram);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.command.files.size(), 1u);
    EXPECT_EQ(result.command.standardOutput, result.command.standardError);
    EXPECT_EQ(result.command.interpreter, TCommand::KSH);
}

// cmd's rule looks a quoted program up while the line is read; what it found
// goes with the command when it is the program the line runs, so that the
// start does not search for it again.
TEST(CommandLine, AProgramFoundWhileReadingIsCarried) {
    // Only a cmd tail with exactly two quotes causes a lookup. If the quoted text is found, its
    // path is carried, unless the word continues after the quote: in "\t\my tools\lorvane.exe"x
    // the x belongs to the same word, so what was found is not what the line runs.
    struct {
        const char* name;
        std::string line;
        // Counts failed lookups too: the wrapped form asks once, gets no and carries no program.
        int lookUps;
        std::string program;  // "" when the start is to look words.front() up
    } cases[] = {
        {"a program alone in two quotes", R"(cmd /c "\t\my tools\lorvane.exe" -x > \w\o.log)", 1,
         "/found/lorvane.exe"},
        {"right before a redirection", R"(cmd /c "\t\my tools\lorvane.exe">\w\o.log)", 1,
         "/found/lorvane.exe"},
        {"text right after the quote", R"(cmd /c "\t\my tools\lorvane.exe"x -y)", 1, ""},
        {"the wrapped form", R"(cmd /c "\t\bin\lorvane.exe -CreateSeed")", 1, ""},
        {"more than two quotes", R"(cmd /c "\t\a.exe" "x y" tail)", 0, ""},
        {"no quote", R"(cmd /c \t\bin\lorvane.exe -x)", 0, ""},
        {"ksh", R"(ksh -c "/t/my tools/lorvane.exe -x")", 0, ""},
    };
    for (const auto& c : cases) {
        int lookUps = 0;
        const auto result =
            readCommandLine(c.line, [&lookUps](const std::string& program, std::string& path) {
                ++lookUps;
                if (program != "/t/my tools/lorvane.exe")
                    return false;
                // Deliberately different from the path asked for, so that a carried result cannot
                // be confused with a copy of the first word.
                path = "/found/lorvane.exe";
                return true;
            });
        ASSERT_TRUE(result.ok) << c.name << ": " << result.errorText;
        EXPECT_EQ(lookUps, c.lookUps) << c.name;
        EXPECT_EQ(result.command.program, c.program) << c.name;
    }
}

// ---- program lookup ------------------------------------------------------------

class ProgramLookupTest : public ::testing::Test {
protected:
    // Builds one executable for each kind of lookup: a plain directory, a directory with a blank
    // in its name, and one meant to be reached only through a relative entry.
    void SetUp() override {
        root = fs::temp_directory_path() / fs::unique_path("orb-lookup-%%%%%%");
        fs::create_directories(root / "bin");
        fs::create_directories(root / "my tools");
        fs::create_directories(root / "rel");
        executable(root / "bin" / "tool.exe");
        executable(root / "my tools" / "spaced");
        executable(root / "rel" / "here");
        // A file created by a stream gets no execute bit, which is what the "not executable" cases
        // rely on.
        std::ofstream(root / "bin" / "plain.txt") << "not a program\n";
        previous = fs::current_path();
    }
    void TearDown() override {
        // A test may have moved into root, so the old directory is restored before the tree is
        // deleted.
        fs::current_path(previous);
        fs::remove_all(root);
    }
    // The temporary stream closes the file at the end of its statement, so the content is written
    // before the mode changes.
    static void executable(const fs::path& file) {
        std::ofstream(file.string()) << "#!/bin/true\n";
        ::chmod(file.c_str(), 0755);
    }
    fs::path root, previous;
};

TEST_F(ProgramLookupTest, FindsNamesOnlyThroughAbsoluteEntries) {
    const std::string bin = (root / "bin").string();
    struct TLookupCase {
        const char* name;
        std::string program;
        // A colon-separated search list. In "/nonexistent:" + bin the first entry yields nothing
        // and the search goes on to the second.
        std::string path;
        // Whether backslashes in the search list count as slashes. The two backslash cases replace
        // only the leading slash of bin: with true the entry is absolute and finds tool.exe, with
        // false it is not absolute and is passed over.
        bool backslashes;
        std::string expected;  // "" when nothing may be found
    } cases[] = {
        {"bare name as given", "tool.exe", bin, false, bin + "/tool.exe"},
        {"bare name with .exe appended", "tool", "/nonexistent:" + bin, false, bin + "/tool.exe"},
        {"quoted entry", "spaced", "\"" + (root / "my tools").string() + "\"", false,
         (root / "my tools" / "spaced").string()},
        {"backslash entry in a cmd line", "tool", "\\" + bin.substr(1), true, bin + "/tool.exe"},
        {"backslash entry elsewhere", "tool", "\\" + bin.substr(1), false, ""},
        {"never the current directory", "here", ":.:rel", false, ""},
        {"not executable", "plain.txt", bin, false, ""},
        {"absolute path", (root / "bin" / "tool.exe").string(), "", false, bin + "/tool.exe"},
        {"empty name", "", bin, false, ""},
    };
    // From here the entry "rel" leads to a real executable, rel/here. Without this step the "never
    // the current directory" case would find nothing even if relative entries were searched.
    fs::current_path(root);
    for (const auto& c : cases) {
        const auto found = findProgram(c.program, c.path, c.backslashes);
        EXPECT_EQ(found.found, !c.expected.empty()) << c.name;
        EXPECT_EQ(found.path, c.expected) << c.name;
        // The yes-or-no form must agree with the full lookup for the same arguments.
        EXPECT_EQ(isProgramFound(c.program, c.path, c.backslashes), found.found) << c.name;
    }
}

TEST_F(ProgramLookupTest, SaysWhyNothingWasFound) {
    // A missing file gives error 2, both for an absolute path and for a name found in no entry. A
    // file that exists but cannot be executed gives 13, so the user can tell a wrong path from
    // wrong permissions.
    EXPECT_EQ(findProgram((root / "bin" / "missing").string(), "", false).errorText,
              "System error: 2 (No such file or directory).");
    EXPECT_EQ(findProgram("missing", (root / "bin").string(), false).errorText,
              "System error: 2 (No such file or directory).");
    EXPECT_EQ(findProgram((root / "bin" / "plain.txt").string(), "", false).errorText,
              "System error: 13 (Permission denied).");
    // A name with a slash that is not absolute is refused with a text of its own that quotes the
    // path, rather than with a system error number.
    const auto relative = findProgram("rel/here", "", false);
    EXPECT_FALSE(relative.found);
    EXPECT_NE(relative.errorText.find("relative path: 'rel/here'"), std::string::npos)
        << relative.errorText;
}

}  // namespace
