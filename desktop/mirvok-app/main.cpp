#include "mirvok-app/startup.hpp"

int main(int argc, char** argv) {
    auto env = mirvok::app::process_environment(argc, argv);
    return mirvok::app::app_main(env);
}
