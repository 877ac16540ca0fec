#include "sonk/core/StringPool.h"

#include <cstring>

#include "sonk/core/Memory.h"
#include "sonk/core/SharedHolder.h"

namespace sonk {

namespace {

SharedHolder<CommandStringPool> g_stringPool;

} // namespace

CommandStringPool::CommandStringPool() {
    nn::os::InitializeMutex(&m_mutex, true, 0);
}

CommandStringPool::~CommandStringPool() {
    for (Node* lists : {m_used, m_free}) {
        while (lists != nullptr) {
            Node* next = lists->next;
            Delete(lists);
            lists = next;
        }
    }
    nn::os::FinalizeMutex(&m_mutex);
}

const char* CommandStringPool::Store(const char* name) {
    if (name == nullptr) return nullptr;
    nn::os::LockMutex(&m_mutex);
    Node* node = m_free;
    if (node != nullptr) {
        m_free = node->next;
    } else {
        node = New<Node>(kMemTagCore);
    }
    if (node == nullptr) {
        nn::os::UnlockMutex(&m_mutex);
        return nullptr;
    }
    const std::size_t length = strnlen(name, kTextSize - 1);
    std::memcpy(node->text, name, length);
    node->text[length] = '\0';
    node->next = m_used;
    m_used = node;
    nn::os::UnlockMutex(&m_mutex);
    return node->text;
}

void CommandStringPool::Release(const char* text) {
    if (text == nullptr) return;
    nn::os::LockMutex(&m_mutex);
    for (Node** link = &m_used; *link != nullptr; link = &(*link)->next) {
        Node* node = *link;
        if (node->text != text) continue;
        *link = node->next;
        std::memset(node->text, 0, sizeof(node->text));
        node->next = m_free;
        m_free = node;
        break;
    }
    nn::os::UnlockMutex(&m_mutex);
}

i32 CreateCommandStringPool() {
    if (g_stringPool.IsSet()) return 0;
    CommandStringPool* pool = New<CommandStringPool>(kMemTagCore);
    if (pool == nullptr) return -1;
    return g_stringPool.Reset(pool) ? 0 : -1;
}

void DestroyCommandStringPool() {
    g_stringPool.Reset(nullptr);
}

const char* StoreCommandString(const char* name) {
    SharedRef<CommandStringPool> pool = g_stringPool.Copy();
    return pool ? pool->Store(name) : nullptr;
}

void ReleaseCommandString(const char* text) {
    SharedRef<CommandStringPool> pool = g_stringPool.Copy();
    if (pool) pool->Release(text);
}

} // namespace sonk
