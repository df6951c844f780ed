#include "storage/NameRule.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool hasControl(const std::string& name)
{
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

} // namespace

bool NameRule::isSafeFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find("..") == std::string::npos &&
           name.front() != '.' && !hasControl(name);
}

bool NameRule::check(const std::string& name, const std::string& what, std::size_t maxLength,
                     std::string& why)
{
    const std::string quoted = "The " + what + " \"" + name + "\"";
    if (name.empty()) {
        why = "The " + what + " is empty.";
    } else if (name.find_first_not_of(" \t") == std::string::npos) {
        why = "The " + what + " is only blanks.";
    } else if (isBlank(name.front()) || isBlank(name.back())) {
        why = quoted + " cannot start or end with a blank.";
    } else if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        why = quoted + " cannot contain \"/\" or \"\\\".";
    } else if (name.find("..") != std::string::npos) {
        why = quoted + " cannot contain \"..\".";
    } else if (name.front() == '.') {
        why = quoted + " cannot start with \".\".";
    } else if (name.find(',') != std::string::npos || name.find('"') != std::string::npos) {
        // The capture histories are comma-separated files.
        why = quoted + " cannot contain a comma or a double quote.";
    } else if (name.find_first_of("#;'") != std::string::npos) {
        // The mark-recapture programs read them as syntax: "#" starts a comment in secr's
        // files (and R's tables), ";" ends a record in MARK's, "'" opens a quoted field.
        why = quoted + " cannot contain \"#\", \";\" or \"'\".";
    } else if (maxLength > 0 && name.size() > maxLength) {
        why = quoted + " is too long: at most " + std::to_string(maxLength) + " characters.";
    } else if (hasControl(name)) {
        why = "The " + what + " cannot contain control characters.";
    } else {
        return true;
    }
    return false;
}
