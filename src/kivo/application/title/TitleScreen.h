#pragma once
// The title screen's opening movie as the program plays it today: started when the title opens
// and stepped once a frame until it has played to its end and stopped. The top menu window will
// take this over (its flow is TopMenuFlow); until then this keeps the movie running under the
// title layout and reports its states in the log.
namespace Kivo::Application::Title {

void OpenTitleScreen();
void StepTitleScreen();
void CloseTitleScreen();

} // namespace Kivo::Application::Title
