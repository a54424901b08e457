/*
 * Finds a file name's extension and classifies names by it. fileLetterOf reduces a path to the
 * lower-cased first letter after its dot, while fileKindOf maps each name with an extension to a
 * one-letter kind by prefix match.
 */
#include "document/file_kinds.h"

#include "script/text_format.h"

namespace tarkel {

std::string_view extensionOf(std::string_view path)
{
    std::string_view::size_type slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string_view::size_type dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

char fileLetterOf(std::string_view path)
{
    std::string_view extension = extensionOf(path);
    // size > 1 excludes a bare trailing dot, as in "scan.".
    return extension.size() > 1 ? lowerCase(extension.substr(1, 1))[0] : '\0';
}

std::vector<ClassifiedName> fileKindOf(const std::vector<std::string>& names)
{
    static constexpr struct {
        const char* prefix;
        char kind;
    } kKinds[] = {{".tif", 't'}, {".jpg", 'j'}, {".bmp", 'b'}, {".gif", 'g'}, {".csv", 'c'}, {".png", 'p'}};
    std::vector<ClassifiedName> classified;
    for (const std::string& name : names) {
        if (classified.size() == kMaxClassifiedNames)
            break;
        std::string extension = lowerCase(extensionOf(name));
        if (extension.empty())
            continue;
        char kind = '\0';
        for (const auto& candidate : kKinds)
            if (extension.starts_with(candidate.prefix))
                kind = candidate.kind;
        classified.push_back({name, kind});
    }
    return classified;
}

}  // namespace tarkel
