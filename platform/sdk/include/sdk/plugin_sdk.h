// The whole plug-in interface in one include.
#pragma once

#include "sdk/actions.h"
#include "sdk/automation.h"
#include "sdk/format_record.h"
#include "sdk/fs_ref.h"
#include "sdk/result_codes.h"
#include "sdk/selectors.h"
#include "sdk/suites.h"
#include "sdk/types.h"
