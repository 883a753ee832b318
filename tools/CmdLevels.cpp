// Sub-command stub; filled in by its owner.
#include "tools/ToolCommand.h"
