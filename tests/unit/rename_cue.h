// The test program's one renameat2 (in file_operations_test.cpp) calls this,
// when set, after each rename that succeeded, with the new name: a test
// makes something happen at that moment through it.
#pragma once

extern void (*after_rename_cue)(const char* new_name);
