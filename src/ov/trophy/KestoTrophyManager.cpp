#include "ov/trophy/KestoTrophyManager.h"

namespace Ov::Trophy::Kesto {

KestoTrophyManager* KestoTrophyManager::s_instance = nullptr;

KestoTrophyManager::KestoTrophyManager() {
    s_instance = this;
}

KestoTrophyManager::~KestoTrophyManager() {
    if (s_instance == this) s_instance = nullptr;
}

} // namespace Ov::Trophy::Kesto
