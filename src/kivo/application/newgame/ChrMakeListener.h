#pragma once
// How the birthday and tarot screens report to character creation.
namespace Kivo::Application::Title {

class ChrMakeListener {
public:
    virtual void OnBirthdayMenuOpen() = 0;
    virtual void OnBirthdayDecide() = 0;
    // The answer index 0-2.
    virtual void OnAnswerDecide(int answer) = 0;
    virtual void OnAnswerSelect(int answer) = 0;

protected:
    ~ChrMakeListener() = default;
};

} // namespace Kivo::Application::Title
