#pragma once

// What the guarded copies of the framework's plug-in wrappers call where
// they take input from a host. Included ahead of the wrapper's own code, so
// nothing here needs the framework's headers.

#include "HostNumbers.h"
#include "ParameterText.h"
#include "ProcessCall.h"
#include "Vst3Pieces.h"
#include "StateString.h"
#include "StreamedTreeCheck.h"
#include "ValuesFromProcess.h"
#include "WindowManagerAtoms.h"
