#pragma once
// The software keyboard sample over the title (--menu-sample keyboard): the framework's text
// service opened as the name entry opens it, the keyboard shown, and its "_sw_keyboard" texture
// drawn each frame.

namespace Ov::Graphics {
class GraphicsManager;
}

namespace Kivo::Application {

// Once a frame while the sample runs; the service is opened on the first call.
void StepKeyboardSample();
// In the frame's draw, over the title's layouts: the keyboard's texture as a picture in the
// screen's lower right corner (nothing before the service has made it).
void DrawKeyboardSample(Ov::Graphics::GraphicsManager& graphics);
// Closes the service and waits for its close (at shutdown, while the graphics system is up).
void EndKeyboardSample();

} // namespace Kivo::Application
