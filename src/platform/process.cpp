/*
 * Picks the launcher that starts processes, lays out environment texts for a child, and masks
 * secret values for display.
 */
#include "platform/process.h"

#include <cctype>
#include <utility>

namespace NPlatform {

const char* const COMMAND_LINE_OPERATORS = "<>|&^;";

CEnvironmentBlock::CEnvironmentBlock(std::vector<std::string> texts) : strings(std::move(texts)) {
    array.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        array.push_back(&text[0]);
        // The first PATH entry wins, even an empty "PATH=": its view has no characters, but its
        // data pointer is not null.
        if (path.data() == nullptr && text.compare(0, 5, "PATH=") == 0)
            path = std::string_view(text).substr(5);
    }
    array.push_back(nullptr);
}

namespace {
IProcessLauncher* g_installedLauncher = nullptr;

const char* const SECRET_NAME_PARTS[] = {"PASSWORD", "TOKEN", "SECRET", "KEY", "CREDENTIAL"};
}  // namespace

IProcessLauncher& processLauncher() {
    return g_installedLauncher ? *g_installedLauncher : platformProcessLauncher();
}

// Only the pointer is kept, so the launcher must outlive its use; null brings the platform's back.
void setProcessLauncher(IProcessLauncher* launcher) { g_installedLauncher = launcher; }

std::string displayedValue(const std::string& name, const std::string& value) {
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A part matches anywhere in the name, so "api_key" and "monkey" are both masked.
    for (const char* part : SECRET_NAME_PARTS)
        if (upper.find(part) != std::string::npos)
            return "***";
    return value;
}

}  // namespace NPlatform
