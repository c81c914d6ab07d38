#pragma once

namespace nightdust {

// Room for N values that are written before they are read. An array of a type with default member
// values (Color, Vector3) is cleared wherever it is declared, which on the sample path costs a string
// store a group of samples for nothing; this one is left as it is.
template <class T, int N> union Unfilled {
    Unfilled() {}
    T at[N];
};

} // namespace nightdust
