#pragma once

// States what must hold for the program to be right. A broken invariant is a bug, never the
// user's input or the system's refusal: it is reported on stderr in every build, because the
// shipped build has no Q_ASSERT and the load it breaks would otherwise end without a word, and a
// debug build stops on the spot. `what` says what must hold, in words found nowhere else, so the
// report names its place. Returns whether it holds, so that the caller can still end its work
// cleanly.
bool invariant(bool holds, const char* what);
