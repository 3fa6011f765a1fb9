#include "keldll/keldll.h"
