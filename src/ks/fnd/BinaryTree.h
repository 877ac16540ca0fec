#pragma once
// An unbalanced binary search tree of closed intervals. It backs the pool registry and each
// pool's map of child pools, so its nodes come from a memory pool rather than from the heap.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::util {

// Node storage goes through the pool's virtual slots; defined out of line so this header
// needs only the forward declaration of the pool.
void* allocateTreeNode(ks::memory::MemoryPool* allocator, std::size_t size, u32 alignment);
void releaseTreeNode(ks::memory::MemoryPool* allocator, void* node);

template <class T> struct Interval {
    T start;
    T end;
};

template <class V, class K> class BinaryTree;

template <class V, class T> class BinaryTree<V, Interval<T>> {
public:
    struct Node {
        T start;
        T end;
        V value;
        Node* left;
        Node* right;
    };

    explicit BinaryTree(ks::memory::MemoryPool* nodeAllocator = nullptr) : allocator(nodeAllocator) {}
    BinaryTree(const BinaryTree&) = delete;
    BinaryTree& operator=(const BinaryTree&) = delete;
    virtual ~BinaryTree() { clear(); }

    // Adds [start, end] -> value, or replaces the value of the node of exactly that interval.
    // False when no node could be allocated.
    bool insert(T start, T end, V value) {
        Node** link = &root;
        while (Node* n = *link) {
            if (n->start == start && n->end == end) {
                n->value = value;
                return true;
            }
            link = (n->start > start || n->end > end) ? &n->left : &n->right;
        }
        auto* node = static_cast<Node*>(allocateTreeNode(allocator, sizeof(Node), 16));
        if (!node) return false;
        *node = Node{start, end, value, nullptr, nullptr};
        *link = node;
        ++count;
        return true;
    }

    // The value of the first node on the search path whose closed interval covers `key`.
    V find(T key) const {
        const Node* n = root;
        while (n) {
            if (n->start <= key && key <= n->end) return n->value;
            n = key < n->start ? n->left : n->right;
        }
        return V{};
    }

    // Removes the node of exactly [start, end]; its value, or an empty value when there is none.
    V remove(T start, T end) {
        Node** link = &root;
        Node* n = *link;
        while (n && !(n->start == start && n->end == end)) {
            link = (n->start > start || n->end > end) ? &n->left : &n->right;
            n = *link;
        }
        if (!n) return V{};
        if (n->left) {
            // The rightmost node of the left subtree takes the removed node's place.
            Node** predLink = &n->left;
            while ((*predLink)->right)
                predLink = &(*predLink)->right;
            Node* pred = *predLink;
            *predLink = pred->left;
            pred->left = n->left;
            pred->right = n->right;
            *link = pred;
        } else {
            *link = n->right;
        }
        V value = n->value;
        releaseTreeNode(allocator, n);
        --count;
        return value;
    }

    // Visits each node before its left and then its right subtree.
    template <class F> void forEach(F&& visit) const { visitFrom(root, visit); }

    // Releases every node.
    void clear() {
        // Rotating left children up keeps this iterative however lopsided the tree is.
        Node* n = root;
        while (n) {
            if (n->left) {
                Node* l = n->left;
                n->left = l->right;
                l->right = n;
                n = l;
            } else {
                Node* next = n->right;
                releaseTreeNode(allocator, n);
                n = next;
            }
        }
        root = nullptr;
        count = 0;
    }

    bool empty() const { return root == nullptr; }
    u64 size() const { return count; }
    const Node* getRoot() const { return root; }

    ks::memory::MemoryPool* allocator = nullptr;
    Node* root = nullptr;
    u64 count = 0;

private:
    template <class F> static void visitFrom(const Node* n, F& visit) {
        while (n) {
            visit(n->value);
            visitFrom(n->left, visit);
            n = n->right;
        }
    }
};

} // namespace ks::util
