// The parts of a path, split alike by both systems' files layers.
#include "os/path_parts.h"

#ifdef _WIN32
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;)
        if (IsSeparator(path[i]) || (i == 1 && path[1] == ':')) return i;
    return std::string::npos;
}
#else
bool IsSeparator(char c) { return c == '/'; }

size_t LastSeparator(const std::string& path) { return path.rfind('/'); }
#endif

std::string BaseOf(const std::string& path) {
    const size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}
