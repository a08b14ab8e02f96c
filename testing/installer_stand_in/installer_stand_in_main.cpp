// A stand-in for the desktop installer: writes its working folder and then each argument, a line
// each, to the file MIRVOK_INSTALLER_RECORD names (whole or not at all: it is renamed into place),
// and ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("MIRVOK_INSTALLER_RECORD");
    if (record == nullptr) {
        return 2;
    }
    const std::string partial = std::string(record) + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << std::filesystem::current_path().string() << '\n';
        for (int i = 1; i < argc; ++i) {
            out << argv[i] << '\n';
        }
        if (!out.flush()) {
            return 3;
        }
    }
    return std::rename(partial.c_str(), record) == 0 ? 0 : 4;
}
