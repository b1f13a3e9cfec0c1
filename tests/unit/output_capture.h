// Catches what folva writes to standard output, and sets up a terminal
// description without a terminal, so that screen routines can be checked
// byte for byte.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// What draw writes to standard output. Only the call is caught, so test
// failures still reach the real output.
std::string output_of(const std::function<void()>& draw);

// An ANSI-like terminal of the given size: cm, ce, cr, do, up, le, cs, sr,
// al, dl, mr, me; am and xn set; everything else absent.
void use_test_terminal(int rows, int columns);

// The bytes cm sends for (col, row).
std::string motion(int col, int row);
