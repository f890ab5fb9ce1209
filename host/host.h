// Everything a vessel module is written against.
#pragma once

#include "api.h"
#include "keys.h"
#include "module.h"
#include "os.h"
#include "types.h"
#include "ummu.h"
#include "vessel.h"
#include "version.h"
