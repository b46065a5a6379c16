// Drift brush: the picture under the mask shifted by "Direction" (texture coordinates of
// the picture), in proportion to the mask, so that a soft mask edge bends smoothly.
#pragma sampler BackGroundSampler texture=Background filter=linear address=clamp
#pragma sampler MaskSampler texture=Mask filter=linear address=clamp
#pragma technique Main
#pragma pass pixel=DriftOverlay blend=srcalpha,invsrcalpha cull=none zenable=off
#pragma technique MainFX
#pragma pass pixel=DriftPicture blend=off cull=none zenable=off

uniform sampler2D BackGroundSampler;
uniform sampler2D MaskSampler;
uniform vec2 Direction;

vec3 Drifted(vec2 uv, float mask) {
  return texture(BackGroundSampler, uv - Direction * mask).rgb;
}

// "Main": the shifted region, its mask as alpha over what is drawn.
vec4 DriftOverlay(PixelInput p) {
  float mask = texture(MaskSampler, p.texCoord0).a;
  return vec4(Drifted(p.texCoord0, mask), mask);
}

// "MainFX": the whole picture with the region shifted.
vec4 DriftPicture(PixelInput p) {
  float mask = texture(MaskSampler, p.texCoord0).a;
  return vec4(Drifted(p.texCoord0, mask), 1.0);
}
