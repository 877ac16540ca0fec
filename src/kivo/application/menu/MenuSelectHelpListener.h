#pragma once
// Windows that step aside while the select help is open.
namespace Kivo::Application {

class MenuSelectHelpListener {
public:
    virtual ~MenuSelectHelpListener() = default;
    virtual void OnSelectHelpOpened() = 0;
    virtual void OnSelectHelpClosed() = 0;
};

} // namespace Kivo::Application
