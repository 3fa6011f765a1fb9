// kestro: the simulation engine.

#include "engine/core/app.h"

int main(int argc, char** argv) {
    return kestro::RunKestro(argc, argv);
}
