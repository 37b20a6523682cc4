// velkards-script: the real game on the virtual host, driven by a script.
#include "platform/virtual/script_runner.h"
#include "screens.h"

int main(int argc, char** argv) {
    return scriptMain(argc, argv, runGame);
}
