/*
 * Keeps the acceptor lists per message id under one lock; a send copies the id's list under the
 * lock and calls the acceptors after releasing it, so acceptors added or removed during the calls
 * count from the next send.
 */
#include "app/messagebus.h"

#include <algorithm>

#include "base/thread.h"

// A null acceptor is ignored; adding the same acceptor twice appends it twice, so each send then
// calls it twice. The answer is 1 either way.
int MessageBus::AddAcceptor(int id, CMessageAcceptor* acceptor) {
    if (!acceptor) return 1;
    SingleLock hold(&m_lock);
    m_acceptors[id].push_back(acceptor);
    return 1;
}

int MessageBus::SendMessage(int id, intptr_t wParam, intptr_t lParam) {
    std::vector<CMessageAcceptor*> targets;
    {
        SingleLock hold(&m_lock);
        auto it = m_acceptors.find(id);
        if (it == m_acceptors.end()) return 0;
        targets = it->second;
    }
    // Outside the lock: an acceptor may send or register in turn.
    for (CMessageAcceptor* acceptor : targets) acceptor->OnMessage(id, wParam, lParam);
    return 0;
}

// Erases every occurrence from every id's list; an emptied list stays in the map, and its count
// reads 0.
void MessageBus::RemoveAcceptor(CMessageAcceptor* acceptor) {
    SingleLock hold(&m_lock);
    for (auto& entry : m_acceptors)
        entry.second.erase(std::remove(entry.second.begin(), entry.second.end(), acceptor), entry.second.end());
}

size_t MessageBus::GetAcceptorCount(int id) const {
    SingleLock hold(&m_lock);
    auto it = m_acceptors.find(id);
    return it == m_acceptors.end() ? 0 : it->second.size();
}
