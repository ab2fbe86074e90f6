#pragma once

#include <source_location>

// States what must hold for the program to be right. A broken invariant is a bug, never the
// user's input or the system's refusal: it is reported on stderr with where it broke in every
// build, because the shipped build has no Q_ASSERT and the load it breaks would otherwise end
// without a word; a debug build stops on the spot. Returns whether it holds, so that the caller
// can still end its work cleanly.
bool invariant(bool holds, const char* what,
               std::source_location where = std::source_location::current());
