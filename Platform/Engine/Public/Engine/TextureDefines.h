// The enums of texture settings: texture groups, mip generation, compression and source formats.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

// Gives textures byte-sized codes for how they are built, sampled and stored. UTexture keeps its
// group, mip, compression and filter settings in these types, FTextureSource its source format,
// and UTexture2D its addressing and platform format. Apart from EPixelFormat the values are
// implicit, so an entry inserted midway renumbers those after it, while one added just before the
// _MAX entry moves only that end marker.
enum TextureGroup : uint8
{
	TEXTUREGROUP_World,
	TEXTUREGROUP_WorldNormalMap,
	TEXTUREGROUP_WorldSpecular,
	TEXTUREGROUP_Character,
	TEXTUREGROUP_CharacterNormalMap,
	TEXTUREGROUP_CharacterSpecular,
	TEXTUREGROUP_Weapon,
	TEXTUREGROUP_WeaponNormalMap,
	TEXTUREGROUP_WeaponSpecular,
	TEXTUREGROUP_Vehicle,
	TEXTUREGROUP_VehicleNormalMap,
	TEXTUREGROUP_VehicleSpecular,
	TEXTUREGROUP_Cinematic,
	TEXTUREGROUP_Effects,
	TEXTUREGROUP_EffectsNotFiltered,
	TEXTUREGROUP_Skybox,
	TEXTUREGROUP_UI,
	TEXTUREGROUP_Lightmap,
	TEXTUREGROUP_RenderTarget,
	TEXTUREGROUP_MobileFlattened,
	TEXTUREGROUP_ProcessedTexture,
	TEXTUREGROUP_Shadowmap,
	TEXTUREGROUP_ColorLookupTable,
	TEXTUREGROUP_Terrain_Heightmap,
	TEXTUREGROUP_Terrain_Weightmap,
	TEXTUREGROUP_Bokeh,
	TEXTUREGROUP_IESLightProfile,
	TEXTUREGROUP_Pixels2D,
	TEXTUREGROUP_HierarchicalLOD,
	TEXTUREGROUP_Impostor,
	TEXTUREGROUP_ImpostorNormalDepth,
	TEXTUREGROUP_8BitData,
	TEXTUREGROUP_16BitData,
	TEXTUREGROUP_MAX,
};
DECLARE_ENUM(TextureGroup, ENGINE_API)

enum TextureMipGenSettings : uint8
{
	TMGS_FromTextureGroup,
	TMGS_SimpleAverage,
	// The sharpen entries are consecutive, so SharpenN has the value N + 2: TMGS_Sharpen4 is 6.
	TMGS_Sharpen0,
	TMGS_Sharpen1,
	TMGS_Sharpen2,
	TMGS_Sharpen3,
	TMGS_Sharpen4,
	TMGS_Sharpen5,
	TMGS_Sharpen6,
	TMGS_Sharpen7,
	TMGS_Sharpen8,
	TMGS_Sharpen9,
	TMGS_Sharpen10,
	TMGS_NoMipmaps,
	TMGS_LeaveExistingMips,
	TMGS_Blur1,
	TMGS_Blur2,
	TMGS_Blur3,
	TMGS_Blur4,
	TMGS_Blur5,
	TMGS_Unfiltered,
	TMGS_Angular,
	TMGS_MAX,
};
DECLARE_ENUM(TextureMipGenSettings, ENGINE_API)

enum TextureCompressionSettings : uint8
{
	TC_Default,
	TC_Normalmap,
	TC_Masks,
	TC_Grayscale,
	TC_Displacementmap,
	TC_VectorDisplacementmap,
	TC_HDR,
	TC_EditorIcon,
	TC_Alpha,
	TC_DistanceFieldFont,
	TC_HDR_Compressed,
	TC_BC7,
	TC_HalfFloat,
	TC_LQ,
	TC_EncodedReflectionCapture,
	TC_SingleFloat,
	TC_HDR_F32,
	TC_MAX,
};
DECLARE_ENUM(TextureCompressionSettings, ENGINE_API)

enum TextureFilter : uint8
{
	TF_Nearest,
	TF_Bilinear,
	TF_Trilinear,
	// Has the value 3, not 0, so a zeroed filter reads as TF_Nearest; UTexture sets this one
	// explicitly.
	TF_Default,
	TF_MAX,
};
DECLARE_ENUM(TextureFilter, ENGINE_API)

enum TextureAddress : uint8
{
	TA_Wrap,
	TA_Clamp,
	TA_Mirror,
	TA_MAX,
};
DECLARE_ENUM(TextureAddress, ENGINE_API)

/** The pixel formats of a texture's source. */
enum ETextureSourceFormat : uint8
{
	// Zero, the format of an empty source: FTextureSource::IsValid is false with it, whatever the
	// sizes.
	TSF_Invalid,
	TSF_G8,
	TSF_BGRA8,
	TSF_BGRE8,
	TSF_RGBA16,
	TSF_RGBA16F,
	TSF_RGBA8_DEPRECATED,
	TSF_RGBE8_DEPRECATED,
	TSF_G16,
	TSF_RGBA32F,
	TSF_R16F,
	TSF_R32F,
	TSF_MAX,
};
DECLARE_ENUM(ETextureSourceFormat, ENGINE_API)

/** The pixel formats of built (platform) texture data. */
enum EPixelFormat : uint8
{
	// Values are set by hand with gaps (5, then 7), so PF_MAX at 96 is an upper bound, not the
	// number of entries.
	PF_Unknown = 0,
	PF_A32B32G32R32F = 1,
	PF_B8G8R8A8 = 2,
	PF_G8 = 3,
	PF_G16 = 4,
	PF_DXT1 = 5,
	PF_DXT5 = 7,
	PF_FloatRGBA = 11,
	PF_R8G8B8A8 = 30,
	PF_BC5 = 35,
	PF_BC7 = 58,
	PF_MAX = 96,
};
