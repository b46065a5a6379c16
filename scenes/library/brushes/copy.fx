// Background copy brush: inside the mask, the picture taken from another place, "offset"
// away (picture texture coordinates: 0.5 is half the picture). A shift past an edge
// continues from the opposite edge, so a whole picture more or less changes nothing.
#pragma sampler BackGroundSampler texture=Background filter=linear address=clamp
#pragma sampler MaskSampler texture=Mask filter=linear address=clamp
#pragma technique Main
#pragma pass pixel=CopyOverlay blend=srcalpha,invsrcalpha cull=none zenable=off
#pragma technique MainFX
#pragma pass pixel=CopyPicture blend=off cull=none zenable=off

uniform sampler2D BackGroundSampler;
uniform sampler2D MaskSampler;
uniform vec2 offset;

// fract() wraps here rather than the sampler, so that the picture's own edges are not
// blended with the opposite ones.
vec3 Copied(vec2 uv) {
  return texture(BackGroundSampler, fract(uv + offset)).rgb;
}

// "Main": the copy, its mask as alpha over what is drawn.
vec4 CopyOverlay(PixelInput p) {
  return vec4(Copied(p.texCoord0), texture(MaskSampler, p.texCoord0).a);
}

// "MainFX": the whole picture with the copy inside the mask.
vec4 CopyPicture(PixelInput p) {
  vec3 picture = texture(BackGroundSampler, p.texCoord0).rgb;
  float mask = texture(MaskSampler, p.texCoord0).a;
  return vec4(mix(picture, Copied(p.texCoord0), mask), 1.0);
}
