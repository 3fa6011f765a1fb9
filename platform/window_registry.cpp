#include "platform/window_registry.h"
