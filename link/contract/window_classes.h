#pragma once
// The window classes by which the programs of an exercise find each other's main windows
// (platform/window_registry.h): the trainee station titles and closes them, kestro-ctl closes
// the engine.

namespace kestro::window_class {

inline constexpr const char* kEngine = "ORVAModelWin32";  // kestro
inline constexpr const char* kStation = "TORQModelWin32"; // torq, the operator station
inline constexpr const char* kField = "UnityWndClass";    // the 3D field view (outside program)
// The trainee station's main window: a second start brings it to the front.
inline constexpr const char* kTrainee = "VorlantaWin32";

} // namespace kestro::window_class
