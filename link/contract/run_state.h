#pragma once
// The clock text that the engine's view and the stations' status lines share.

#include <string>

namespace kestro::link {

// "h:mm:ss" of a time in hours: whole hours, minutes and seconds. Counted in whole seconds (a
// microsecond of slack) so that an exact second is not shown as the one before it; a negative
// time shows as 0:00:00.
std::string ClockText(double hours);

} // namespace kestro::link
