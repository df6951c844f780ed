#include "storage/FileComparison.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

bool FileComparison::sameBytes(const std::string& a, const std::string& b)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(a, error);
    if (error || std::filesystem::file_size(b, error) != size || error)
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first.is_open() || !second.is_open())
        return false;
    std::array<char, 1 << 16> one{};
    std::array<char, 1 << 16> other{};
    std::uintmax_t compared = 0;
    while (compared < size) {
        first.read(one.data(), one.size());
        second.read(other.data(), other.size());
        const std::streamsize read = first.gcount();
        if (read <= 0 || second.gcount() != read ||
            std::memcmp(one.data(), other.data(), static_cast<std::size_t>(read)) != 0)
            return false;
        compared += static_cast<std::uintmax_t>(read);
    }
    return true;
}
