// The standard descriptors a program may be started without.
#pragma once

// Fills each closed standard descriptor with an end of one pipe, before
// anything is opened, so that no file takes its number: a file on 0 would be
// read as the input, one on 2 would receive the messages.  Standard input gets
// the write end and the others the read end, so reading standard input and
// writing standard output still fail with EBADF, and messages go nowhere.
// Needs no /dev.  When no pipe can be made (out of descriptors) reports the
// lossage line and returns false.
bool hold_standard_descriptors(const char *tool);
