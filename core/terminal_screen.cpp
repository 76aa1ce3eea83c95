#include "core/terminal_screen.h"
