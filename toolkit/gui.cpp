#include "toolkit/gui.h"
