// SPDX-License-Identifier: GPL-3.0-or-later
// velkards-script: the real game on the virtual host, driven by a script.
#include "game/screens.h"
#include "hosts/virtual/script_runner.h"

int main(int argc, char** argv) {
    return scriptMain(argc, argv, runGame);
}
