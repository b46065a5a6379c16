// Light brush: the masked part of the picture brightened by "multiplier" (0 leaves it
// as it is). Light is added in proportion to what is there plus a little on its own, so
// that a dark window glows rather than only getting less dark.
#pragma sampler BackGroundSampler texture=Background filter=linear address=clamp
#pragma sampler MaskSampler texture=Mask filter=linear address=clamp
#pragma technique Main
#pragma pass pixel=LitOverlay blend=srcalpha,invsrcalpha cull=none zenable=off
#pragma technique MainFX
#pragma pass pixel=LitPicture blend=off cull=none zenable=off

uniform sampler2D BackGroundSampler;
uniform sampler2D MaskSampler;
uniform float multiplier;

const vec3 kGlow = vec3(0.30, 0.24, 0.12);  // warm light added on its own, per unit

vec3 Lit(vec3 picture) {
  return picture + (picture + kGlow) * multiplier;
}

// "Main": the brightened region only, its mask as alpha over what is drawn.
vec4 LitOverlay(PixelInput p) {
  vec3 picture = texture(BackGroundSampler, p.texCoord0).rgb;
  return vec4(Lit(picture), texture(MaskSampler, p.texCoord0).a);
}

// "MainFX": the whole picture, the region brightened.
vec4 LitPicture(PixelInput p) {
  vec3 picture = texture(BackGroundSampler, p.texCoord0).rgb;
  float mask = texture(MaskSampler, p.texCoord0).a;
  return vec4(mix(picture, Lit(picture), mask), 1.0);
}
