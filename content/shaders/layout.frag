#version 450
// Layout drawables: the texture (TEXTURED) or white, times the colour, then the pane's colour
// correction: [0].rgb a colour mixed in by [0].a, [1].x a brightness and [1].y a saturation
// factor (1 leaves the colour). Each step runs only when it changes something, so a pane
// without correction keeps its colour to the bit.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

#ifdef TEXTURED
layout(binding = 0) uniform sampler2D tex0;
#endif

layout(std140, binding = 1) uniform cbLayout {
    vec4 vColorCorrectParam[2];
};

layout(location = 0) out vec4 outColor;

void main() {
#ifdef TEXTURED
    vec4 c = texture(tex0, vTexCoord) * vColor;
#else
    vec4 c = vColor;
#endif
    const vec4 mixColor = vColorCorrectParam[0];
    const vec2 factors = vColorCorrectParam[1].xy;
    if (mixColor.a != 0.0) c.rgb = c.rgb * (1.0 - mixColor.a) + mixColor.rgb * mixColor.a;
    if (factors.x != 1.0) c.rgb *= factors.x;
    if (factors.y != 1.0) {
        const float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
        c.rgb = vec3(grey) + (c.rgb - vec3(grey)) * factors.y;
    }
    outColor = c;
}
