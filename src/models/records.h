// Every record of the system with its JSON forms, for code that handles many of them.
#pragma once

#include "models/amendment.h"
#include "models/asset.h"
#include "models/document.h"
#include "models/lock_state.h"
#include "models/people.h"
#include "models/template_summary.h"
#include "models/trust.h"
