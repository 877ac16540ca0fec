#pragma once
// The list drawing sample over the title (--menu-sample list-draw): a list of eight coloured
// rows of which four show, drawn from its draw window's set; its cursor row and a highlighted
// row come last over their shadows, and the two shading textures lie on the ends of its visible
// area. It scrolls two rows down and back, so the top shading comes and goes.

namespace Kivo::Application {

void OpenListDrawSample();
// Once a frame after the opening; `frame` is the sample's frame.
void StepListDrawSample(int frame);
void EndListDrawSample();

} // namespace Kivo::Application
