// Wave brush: straight waves cross the masked region and displace the picture.
//
// The wave's phase at a point is dot(position, "direction") × "frequency" + "time", with
// the position in units of the picture's height ("Scale" = (aspect / s, 1 / s) makes
// them square; a larger brush scale s gives longer waves). Crests therefore travel
// against "direction", that is along the brush's own wave direction. The picture is
// displaced along "direction_n" by "amplitude" (picture heights) times the wave, in
// proportion to the mask, and the slope of each crest catches a little light.
#pragma sampler BackGroundSampler texture=Background filter=linear address=clamp
#pragma sampler MaskSampler texture=Mask filter=linear address=clamp
#pragma technique Main
#pragma pass pixel=WavesOverlay blend=srcalpha,invsrcalpha cull=none zenable=off
#pragma technique MainFX
#pragma pass pixel=WavesPicture blend=off cull=none zenable=off

uniform sampler2D BackGroundSampler;
uniform sampler2D MaskSampler;
uniform vec2 Scale;
uniform vec2 direction;
uniform vec2 direction_n;
uniform float frequency;
uniform float amplitude;
uniform float time;

const float kGlint = 0.07;  // brightness swing across a crest

vec3 Waved(vec2 uv, float mask) {
  vec2 square = uv * Scale;
  float phase = dot(square, direction) * frequency + time;
  // Back from square units to texture coordinates: Scale never holds a zero.
  vec2 shift = direction_n * (amplitude * sin(phase)) / Scale;
  vec3 picture = texture(BackGroundSampler, uv + shift * mask).rgb;
  return picture * (1.0 + kGlint * cos(phase) * mask);
}

// "Main": the waved region, its mask as alpha over what is drawn.
vec4 WavesOverlay(PixelInput p) {
  float mask = texture(MaskSampler, p.texCoord0).a;
  return vec4(Waved(p.texCoord0, mask), mask);
}

// "MainFX": the whole picture with the region waved.
vec4 WavesPicture(PixelInput p) {
  float mask = texture(MaskSampler, p.texCoord0).a;
  vec3 picture = texture(BackGroundSampler, p.texCoord0).rgb;
  return vec4(mix(picture, Waved(p.texCoord0, mask), mask), 1.0);
}
