#pragma once
#include "common/Types.h"

namespace ks::fnd {

// Releases a record's four owned blocks in the order its users depend on: the single object
// first, then the three arrays. Each pointer is cleared.
template <class A, class B, class C, class D>
void releaseOwnedBlocks(A*& firstArray, B*& secondArray, C*& object, D*& fourthArray) {
    delete object;
    object = nullptr;
    delete[] secondArray;
    secondArray = nullptr;
    delete[] firstArray;
    firstArray = nullptr;
    delete[] fourthArray;
    fourthArray = nullptr;
}

// A {pointer, pointer, count} triple, the empty form of the engine's buffer descriptors.
template <class T> struct Triple {
    T* first;
    T* second;
    u64 count;
};

template <class T> void ClearTriple(Triple<T>& t) {
    t.first = nullptr;
    t.second = nullptr;
    t.count = 0;
}

} // namespace ks::fnd
