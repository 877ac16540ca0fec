#pragma once
// Address range -> value map: the pool registry's type.
#include "ks/fnd/BinaryTree.h"

namespace ks::util {

template <class V, class T> class RangeMap : public BinaryTree<V, Interval<T>> {
public:
    using BinaryTree<V, Interval<T>>::BinaryTree;
};

} // namespace ks::util
