#include "filebrowser/paths.h"
