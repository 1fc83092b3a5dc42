/*
 * Derives the bundled PROJ folder from the running executable's full path.
 */
#include "landport/program_folder.h"

#include <windows.h>

#include <vector>

#include "os/windows_text.h"

namespace kestrel::landport {

std::string BundledProjFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // A result as long as the buffer means the path was cut off, so the buffer doubles, from
        // 260 to 520 and on, until it fits.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            const size_t separator = folder.find_last_of(L"\\/");
            folder = separator == std::wstring::npos ? L"." : folder.substr(0, separator);
            return Narrow(folder + L"\\proj");
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace kestrel::landport
