// The test program's one fstatat (in own_lister_test.cpp) calls this, when
// set, after each look that succeeded, with the path looked at: a test makes
// something happen between a look and the act that follows it through it.
#pragma once

extern void (*after_status_cue)(const char* path);
