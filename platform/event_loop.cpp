#include "platform/event_loop.h"
