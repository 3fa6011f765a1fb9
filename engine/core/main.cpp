// kestro: the simulation engine.

#include "engine/core/app.h"
#if KESTRO_ENGINE_WINDOW
#include "engine/window/engine_window.h"
#endif

int main(int argc, char** argv) {
#if KESTRO_ENGINE_WINDOW
    // The window lives in main's frame, so its address stays valid until RunKestro has returned.
    kestro::QtEngineFrontEnd window;
    return kestro::RunKestro(argc, argv, &window);
#else
    return kestro::RunKestro(argc, argv);
#endif
}
