#pragma once
// The direct-text sample over the title (--menu-sample direct-text): a line in the outline font
// of "Data/Fonts/" and one in the sample bitmap font, drawn each frame through the graphics
// back-end's direct text.

namespace Kivo::Application {

// Once a frame while the sample runs; the fonts are read on the first call.
void StepDirectTextSample();
// Drops the fonts (at shutdown).
void EndDirectTextSample();

} // namespace Kivo::Application
