#include "ov/universaldatasystem/KestoUniversalDataSystemManager.h"

namespace Ov::UniversalDataSystem::Kesto {

KestoUniversalDataSystemManager* KestoUniversalDataSystemManager::s_instance = nullptr;

KestoUniversalDataSystemManager::KestoUniversalDataSystemManager() {
    s_instance = this;
}

KestoUniversalDataSystemManager::~KestoUniversalDataSystemManager() {
    if (s_instance == this) s_instance = nullptr;
}

} // namespace Ov::UniversalDataSystem::Kesto
