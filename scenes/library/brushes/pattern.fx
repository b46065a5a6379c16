// Pattern brush: the masked region covered with a tiled pattern image, blended by the
// pattern's own alpha.
//
// "coord_transf" (rows xy and zw of a 2 x 2 matrix, row vector times matrix) scales the
// picture's texture coordinates to tiles (mirrored by a negative count) and turns them.
// It turns in tile units, which are as wide as the pattern is long only for a square
// pattern, so the coordinates are first made square with the tile's aspect "scale" =
// (width / height, 1) and afterwards brought back; then the pattern is shifted by
// "offset" tiles.
#pragma sampler BackGroundSampler texture=Background filter=linear address=clamp
#pragma sampler MaskSampler texture=Mask filter=linear address=clamp
#pragma sampler PatternSampler texture=Pattern filter=linear address=wrap
#pragma technique Main
#pragma pass pixel=PatternOverlay blend=srcalpha,invsrcalpha cull=none zenable=off
#pragma technique MainFX
#pragma pass pixel=PatternPicture blend=off cull=none zenable=off

uniform sampler2D BackGroundSampler;
uniform sampler2D MaskSampler;
uniform sampler2D PatternSampler;
uniform vec2 scale;
uniform vec2 offset;
uniform vec4 coord_transf;

vec4 Pattern(vec2 uv) {
  vec2 square = uv * scale;
  vec2 turned = vec2(dot(square, coord_transf.xz), dot(square, coord_transf.yw));
  return texture(PatternSampler, turned / scale + offset);
}

// "Main": the pattern, its alpha times the mask over what is drawn.
vec4 PatternOverlay(PixelInput p) {
  vec4 pattern = Pattern(p.texCoord0);
  return vec4(pattern.rgb, pattern.a * texture(MaskSampler, p.texCoord0).a);
}

// "MainFX": the whole picture with the pattern laid over the masked region.
vec4 PatternPicture(PixelInput p) {
  vec4 pattern = Pattern(p.texCoord0);
  vec3 picture = texture(BackGroundSampler, p.texCoord0).rgb;
  float cover = pattern.a * texture(MaskSampler, p.texCoord0).a;
  return vec4(mix(picture, pattern.rgb, cover), 1.0);
}
