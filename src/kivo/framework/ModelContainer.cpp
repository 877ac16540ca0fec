#include "kivo/framework/ModelContainer.h"

namespace Kivo::Framework {

ModelContainer* g_modelContainer = nullptr;

} // namespace Kivo::Framework
