#pragma once

#include <cstdint>

#include "base/math.h"

// The value vocabulary of the graphics device. Names and numeric values follow the
// classic fixed-function interface that the scene code is written against, so that a
// drawing sequence reads the same here as in its description and stored values (an icon
// filter of 1 or 2, a primitive type of 5) keep their meaning.

namespace gfx {

// 32-bit ARGB colour: alpha in bits 24..31, red 16..23, green 8..15, blue 0..7.
using Color = std::uint32_t;

constexpr Color ColorArgb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

enum RenderState : std::uint32_t {
  RS_ZENABLE = 7,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_DITHERENABLE = 26,
  RS_ALPHABLENDENABLE = 27,
  RS_SPECULARENABLE = 29,
  RS_TEXTUREFACTOR = 60,
  RS_LIGHTING = 137,     // starts on: untransformed vertices are lit (see Device::SetLight)
  RS_AMBIENT = 139,      // Color: the ambient light of the whole scene
  RS_COLORVERTEX = 141,  // the vertex colour may stand for material colours
  RS_NORMALIZENORMALS = 143,
  RS_DIFFUSEMATERIALSOURCE = 145,  // MaterialColorSource, for each material colour
  RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148,
  RS_POINTSIZE = 154,  // float bits, see FloatBits
  RS_POINTSPRITEENABLE = 156,
  RS_POINTSCALEENABLE = 157,
  RS_COLORWRITEENABLE = 168,
  RS_BLENDOP = 171,  // BlendOp
  RS_SCISSORTESTENABLE = 174,
};

enum Blend : std::uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
};

// How the blend combines the weighted source and destination. MIN and MAX ignore the
// blend factors and compare the unweighted colours.
enum BlendOp : std::uint32_t {
  BLENDOP_ADD = 1,
  BLENDOP_SUBTRACT = 2,     // source - destination
  BLENDOP_REVSUBTRACT = 3,  // destination - source
  BLENDOP_MIN = 4,
  BLENDOP_MAX = 5,
};

// Where a material colour comes from while RS_COLORVERTEX is on. COLOR1 is the vertex's
// diffuse colour; COLOR2, the specular vertex colour, no format here carries, so it means
// the material. A format without the colour also falls back to the material.
enum MaterialColorSource : std::uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };

// Which triangles are removed, by their winding on screen (y downwards).
enum Cull : std::uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };

enum CompareFunc : std::uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};

enum ColorWrite : std::uint32_t {
  COLORWRITEENABLE_RED = 1,
  COLORWRITEENABLE_GREEN = 2,
  COLORWRITEENABLE_BLUE = 4,
  COLORWRITEENABLE_ALPHA = 8,
};

enum SamplerState : std::uint32_t {
  SAMP_ADDRESSU = 1,
  SAMP_ADDRESSV = 2,
  SAMP_MAGFILTER = 5,
  SAMP_MINFILTER = 6,
  SAMP_MIPFILTER = 7,
};

enum TextureAddress : std::uint32_t {
  TADDRESS_WRAP = 1,
  TADDRESS_MIRROR = 2,
  TADDRESS_CLAMP = 3,
};

enum TextureFilter : std::uint32_t { TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2 };

enum TextureStageState : std::uint32_t {
  TSS_COLOROP = 1,
  TSS_COLORARG1 = 2,
  TSS_COLORARG2 = 3,
  TSS_ALPHAOP = 4,
  TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6,
  TSS_BUMPENVMAT00 = 7,  // float bits
  TSS_BUMPENVMAT01 = 8,
  TSS_BUMPENVMAT10 = 9,
  TSS_BUMPENVMAT11 = 10,
  TSS_TEXCOORDINDEX = 11,          // a set number, or-ed with one of TexCoordIndexFlags
  TSS_BUMPENVLSCALE = 22,          // float bits
  TSS_BUMPENVLOFFSET = 23,         // float bits
  TSS_TEXTURETRANSFORMFLAGS = 24,  // TextureTransformFlags
};

// Where a stage's texture coordinates come from (the high bits of TSS_TEXCOORDINDEX).
// Generated coordinates apply to untransformed vertices only.
enum TexCoordIndexFlags : std::uint32_t {
  TSS_TCI_PASSTHRU = 0,                      // the vertex's own set
  TSS_TCI_CAMERASPACEPOSITION = 0x00020000,  // position x world x view, as (x, y, z, 1)
  TSS_TCI_SOURCEMASK = 0xFFFF0000,
};

// Whether a stage's coordinates go through its texture matrix (TS_TEXTURE0 + stage), and
// how many of the results the stage reads. Untransformed vertices only; the input is
// (u, v, 1, 0) for a vertex's set and (x, y, z, 1) for a generated position. Textures
// here are two-dimensional, so every count reads the first two results.
enum TextureTransformFlags : std::uint32_t {
  TTFF_DISABLE = 0,
  TTFF_COUNT1 = 1,
  TTFF_COUNT2 = 2,
  TTFF_COUNT3 = 3,
  TTFF_COUNT4 = 4,
};

enum TextureOp : std::uint32_t {
  TOP_DISABLE = 1,
  TOP_SELECTARG1 = 2,
  TOP_SELECTARG2 = 3,
  TOP_MODULATE = 4,
  TOP_MODULATE2X = 5,
  TOP_MODULATE4X = 6,
  TOP_ADD = 7,
  TOP_ADDSIGNED = 8,
  TOP_SUBTRACT = 10,
  TOP_BLENDDIFFUSEALPHA = 12,
  TOP_BLENDTEXTUREALPHA = 13,
  TOP_BLENDCURRENTALPHA = 16,
  TOP_BUMPENVMAP = 22,
  // As TOP_BUMPENVMAP, and the next stage's texel colour is multiplied by
  // clamp(L × TSS_BUMPENVLSCALE + TSS_BUMPENVLOFFSET, 0, 1), L being the bump texel's
  // luminance (1 for V8U8 and V16U16, which have none).
  TOP_BUMPENVMAPLUMINANCE = 23,
};

// Texture stage arguments; the two modifiers may be or-ed onto a source.
enum TextureArg : std::uint32_t {
  TA_DIFFUSE = 0,
  TA_CURRENT = 1,
  TA_TEXTURE = 2,
  TA_TFACTOR = 3,
  TA_SELECTMASK = 0x0F,
  TA_COMPLEMENT = 0x10,
  TA_ALPHAREPLICATE = 0x20,
};

enum TransformType : std::uint32_t {
  TS_VIEW = 2,
  TS_PROJECTION = 3,
  TS_TEXTURE0 = 16,  // texture matrices of stages 0 and 1
  TS_TEXTURE1 = 17,
  TS_WORLD = 256,
};

enum PrimitiveType : std::uint32_t {
  PT_POINTLIST = 1,
  PT_LINELIST = 2,
  PT_LINESTRIP = 3,
  PT_TRIANGLELIST = 4,
  PT_TRIANGLESTRIP = 5,
  PT_TRIANGLEFAN = 6,
};

enum ClearFlags : std::uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

// Flexible vertex format bits. Fields appear in a vertex in this order: position (three
// floats, or four with rhw), normal (three floats), diffuse colour (Color), then each
// texture coordinate set (two floats).
enum Fvf : std::uint32_t {
  FVF_XYZ = 0x002,
  FVF_XYZRHW = 0x004,
  FVF_POSITION_MASK = 0x00E,
  FVF_NORMAL = 0x010,
  FVF_DIFFUSE = 0x040,
  FVF_TEX1 = 0x100,
  FVF_TEX2 = 0x200,
  FVF_TEXCOUNT_MASK = 0xF00,
};

// Texel formats. Byte order in memory is little-endian of the name read right to left:
// A8R8G8B8 is bytes B, G, R, A; V8U8 is bytes U, V (signed); V16U16 is U, V (signed 16).
enum Format : std::uint32_t {
  FMT_UNKNOWN = 0,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_A8 = 28,
  FMT_L8 = 50,
  FMT_V8U8 = 60,
  FMT_V16U16 = 64,
  FMT_INDEX16 = 101,
  FMT_DXT1 = 0x31545844,  // "DXT1"
  FMT_DXT3 = 0x33545844,  // "DXT3"
  FMT_DXT5 = 0x35545844,  // "DXT5"
};

enum Usage : std::uint32_t {
  USAGE_NONE = 0,
  USAGE_RENDERTARGET = 0x1,
  USAGE_DEPTHSTENCIL = 0x2,
  USAGE_WRITEONLY = 0x8,
  USAGE_DYNAMIC = 0x200,
};

// Default-pool resources are lost with the device; managed ones survive a reset.
enum Pool : std::uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };

constexpr int kMaxTextureStages = 2;
constexpr int kMaxSamplers = 4;
constexpr int kMaxLights = 1;

// A colour of floats, 0..1 per channel (lights and materials may go beyond).
struct ColorValue {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const ColorValue&) const = default;
};

enum LightType : std::uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// A light of the fixed-function pipeline. Only directional lights are emulated: they shine
// along `direction` (world space) with no attenuation; a point or spot light lights
// nothing. The defaults are those of a light enabled without being set.
struct Light {
  LightType type = LIGHT_DIRECTIONAL;
  ColorValue diffuse{1, 1, 1, 0};
  ColorValue specular;
  ColorValue ambient;
  base::Vec3 position;
  base::Vec3 direction{0, 0, 1};
  float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
  float theta = 0, phi = 0;
  bool operator==(const Light&) const = default;
};

// The surface's response to light; all zero until set. power: the specular exponent.
struct Material {
  ColorValue diffuse, ambient, specular, emissive;
  float power = 0;
  bool operator==(const Material&) const = default;
};

// The bits of a float as a state value (point size, bump matrix elements).
std::uint32_t FloatBits(float value);
float BitsFloat(std::uint32_t bits);

// Bytes per vertex of a flexible vertex format; 0 for a format without a position.
std::uint32_t FvfStride(std::uint32_t fvf);
int FvfTexCoordCount(std::uint32_t fvf);

// Bytes of one row of `width` texels (a row of 4x4 blocks for the compressed formats).
std::uint32_t RowPitch(Format format, std::uint32_t width);
// Rows of texels (or of blocks) in an image `height` texels high.
std::uint32_t RowCount(Format format, std::uint32_t height);
bool IsCompressed(Format format);

// Number of levels of a full mip chain down to 1 x 1.
std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height);

struct SurfaceDesc {
  Format format = FMT_UNKNOWN;
  std::uint32_t usage = USAGE_NONE;
  Pool pool = POOL_DEFAULT;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct LockedRect {
  int pitch = 0;  // bytes from one row (or row of blocks) to the next
  void* bits = nullptr;
};

// A pixel rectangle, origin top-left; right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

struct Viewport {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;  // pixels, origin top-left
  float minZ = 0, maxZ = 1;
};

}  // namespace gfx
