#pragma once
// Change notification of the system save data: components that depend on a setting register
// a handler and re-read what they use when the options are applied.
#include "kivo/framework/EventHandlerList.h"

namespace Kivo::Application {

struct SystemSaveData;

class SystemSaveDataEventHandler {
public:
    // `data` is the record whose options were applied.
    virtual void OnSystemSaveDataChanged(const SystemSaveData& data) = 0;

protected:
    // Virtual, so that a handler is always destroyed whole, however it is reached.
    virtual ~SystemSaveDataEventHandler() = default;
};

using SystemSaveDataHandlerList = Kivo::Framework::EventHandlerList<SystemSaveDataEventHandler>;

} // namespace Kivo::Application
