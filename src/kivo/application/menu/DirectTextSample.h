#pragma once
// The direct-text sample over the title (--menu-sample direct-text): a line in the outline font
// of "Data/Fonts/" and one in the sample bitmap font, drawn each frame through the graphics
// back-end's direct text, and a line in an engine font of its own over the outline font whose
// outline is moved down and right and blurred by its page, a soft drop shadow.

namespace Kivo::Application {

// Once a frame while the sample runs; the fonts are read on the first call.
void StepDirectTextSample();
// Drops the fonts (at shutdown).
void EndDirectTextSample();

} // namespace Kivo::Application
