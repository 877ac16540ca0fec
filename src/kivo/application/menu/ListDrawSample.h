#pragma once
// The list drawing sample over the title (--menu-sample list-draw): a list of eight coloured
// rows of which four show, with the two shading textures on the ends of its visible area; it
// scrolls two rows down and back, so the top shading comes and goes.

namespace Kivo::Application {

void OpenListDrawSample();
// Once a frame after the opening; `frame` is the sample's frame.
void StepListDrawSample(int frame);
void EndListDrawSample();

} // namespace Kivo::Application
