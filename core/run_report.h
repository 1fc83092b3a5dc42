#pragma once
#include "console/run_report.h"
