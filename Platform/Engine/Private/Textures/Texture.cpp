// Textures: the source pixels, stored in a section of the package (compressed text in earlier ones), and
// the settings they are built with.
#include "Engine/Texture.h"
#include "Engine/Texture2D.h"
#include "Engine/TextureCube.h"

#include <atomic>
#include <cstring>
#include <zlib.h>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EditorFramework/AssetImportData.h"
#include "EngineLog.h"
#include "ImageCore.h"
#include "ImageWrapperLimits.h"
#include "Misc/Base64.h"
#include "UObject/Package.h"
#include "Misc/ScopeLock.h"
#include "Testing/TextureTesting.h"
#include "UObject/PropertyRecord.h"
#include "UObject/PropertyTable.h"
#include "UObject/WeakObjectPtr.h"

// The texts are the names the enums are looked up by. Those of ETextureSourceFormat are also
// written into packages by ExportTextItem and WriteBulkRecord, so after a rename there, sources
// stored under the old name no longer read.
IMPLEMENT_ENUM(TextureGroup, TEXT("/Script/Engine"),
	{TEXTUREGROUP_World, TEXT("TEXTUREGROUP_World")},
	{TEXTUREGROUP_WorldNormalMap, TEXT("TEXTUREGROUP_WorldNormalMap")},
	{TEXTUREGROUP_WorldSpecular, TEXT("TEXTUREGROUP_WorldSpecular")},
	{TEXTUREGROUP_Character, TEXT("TEXTUREGROUP_Character")},
	{TEXTUREGROUP_CharacterNormalMap, TEXT("TEXTUREGROUP_CharacterNormalMap")},
	{TEXTUREGROUP_CharacterSpecular, TEXT("TEXTUREGROUP_CharacterSpecular")},
	{TEXTUREGROUP_Weapon, TEXT("TEXTUREGROUP_Weapon")},
	{TEXTUREGROUP_WeaponNormalMap, TEXT("TEXTUREGROUP_WeaponNormalMap")},
	{TEXTUREGROUP_WeaponSpecular, TEXT("TEXTUREGROUP_WeaponSpecular")},
	{TEXTUREGROUP_Vehicle, TEXT("TEXTUREGROUP_Vehicle")},
	{TEXTUREGROUP_VehicleNormalMap, TEXT("TEXTUREGROUP_VehicleNormalMap")},
	{TEXTUREGROUP_VehicleSpecular, TEXT("TEXTUREGROUP_VehicleSpecular")},
	{TEXTUREGROUP_Cinematic, TEXT("TEXTUREGROUP_Cinematic")},
	{TEXTUREGROUP_Effects, TEXT("TEXTUREGROUP_Effects")},
	{TEXTUREGROUP_EffectsNotFiltered, TEXT("TEXTUREGROUP_EffectsNotFiltered")},
	{TEXTUREGROUP_Skybox, TEXT("TEXTUREGROUP_Skybox")},
	{TEXTUREGROUP_UI, TEXT("TEXTUREGROUP_UI")},
	{TEXTUREGROUP_Lightmap, TEXT("TEXTUREGROUP_Lightmap")},
	{TEXTUREGROUP_RenderTarget, TEXT("TEXTUREGROUP_RenderTarget")},
	{TEXTUREGROUP_MobileFlattened, TEXT("TEXTUREGROUP_MobileFlattened")},
	{TEXTUREGROUP_ProcessedTexture, TEXT("TEXTUREGROUP_ProcessedTexture")},
	{TEXTUREGROUP_Shadowmap, TEXT("TEXTUREGROUP_Shadowmap")},
	{TEXTUREGROUP_ColorLookupTable, TEXT("TEXTUREGROUP_ColorLookupTable")},
	{TEXTUREGROUP_Terrain_Heightmap, TEXT("TEXTUREGROUP_Terrain_Heightmap")},
	{TEXTUREGROUP_Terrain_Weightmap, TEXT("TEXTUREGROUP_Terrain_Weightmap")},
	{TEXTUREGROUP_Bokeh, TEXT("TEXTUREGROUP_Bokeh")},
	{TEXTUREGROUP_IESLightProfile, TEXT("TEXTUREGROUP_IESLightProfile")},
	{TEXTUREGROUP_Pixels2D, TEXT("TEXTUREGROUP_Pixels2D")},
	{TEXTUREGROUP_HierarchicalLOD, TEXT("TEXTUREGROUP_HierarchicalLOD")},
	{TEXTUREGROUP_Impostor, TEXT("TEXTUREGROUP_Impostor")},
	{TEXTUREGROUP_ImpostorNormalDepth, TEXT("TEXTUREGROUP_ImpostorNormalDepth")},
	{TEXTUREGROUP_8BitData, TEXT("TEXTUREGROUP_8BitData")},
	{TEXTUREGROUP_16BitData, TEXT("TEXTUREGROUP_16BitData")},
	{TEXTUREGROUP_MAX, TEXT("TEXTUREGROUP_MAX")})

IMPLEMENT_ENUM(TextureMipGenSettings, TEXT("/Script/Engine"),
	{TMGS_FromTextureGroup, TEXT("TMGS_FromTextureGroup")},
	{TMGS_SimpleAverage, TEXT("TMGS_SimpleAverage")},
	{TMGS_Sharpen0, TEXT("TMGS_Sharpen0")},
	{TMGS_Sharpen1, TEXT("TMGS_Sharpen1")},
	{TMGS_Sharpen2, TEXT("TMGS_Sharpen2")},
	{TMGS_Sharpen3, TEXT("TMGS_Sharpen3")},
	{TMGS_Sharpen4, TEXT("TMGS_Sharpen4")},
	{TMGS_Sharpen5, TEXT("TMGS_Sharpen5")},
	{TMGS_Sharpen6, TEXT("TMGS_Sharpen6")},
	{TMGS_Sharpen7, TEXT("TMGS_Sharpen7")},
	{TMGS_Sharpen8, TEXT("TMGS_Sharpen8")},
	{TMGS_Sharpen9, TEXT("TMGS_Sharpen9")},
	{TMGS_Sharpen10, TEXT("TMGS_Sharpen10")},
	{TMGS_NoMipmaps, TEXT("TMGS_NoMipmaps")},
	{TMGS_LeaveExistingMips, TEXT("TMGS_LeaveExistingMips")},
	{TMGS_Blur1, TEXT("TMGS_Blur1")},
	{TMGS_Blur2, TEXT("TMGS_Blur2")},
	{TMGS_Blur3, TEXT("TMGS_Blur3")},
	{TMGS_Blur4, TEXT("TMGS_Blur4")},
	{TMGS_Blur5, TEXT("TMGS_Blur5")},
	{TMGS_Unfiltered, TEXT("TMGS_Unfiltered")},
	{TMGS_Angular, TEXT("TMGS_Angular")},
	{TMGS_MAX, TEXT("TMGS_MAX")})

IMPLEMENT_ENUM(TextureCompressionSettings, TEXT("/Script/Engine"),
	{TC_Default, TEXT("TC_Default")},
	{TC_Normalmap, TEXT("TC_Normalmap")},
	{TC_Masks, TEXT("TC_Masks")},
	{TC_Grayscale, TEXT("TC_Grayscale")},
	{TC_Displacementmap, TEXT("TC_Displacementmap")},
	{TC_VectorDisplacementmap, TEXT("TC_VectorDisplacementmap")},
	{TC_HDR, TEXT("TC_HDR")},
	{TC_EditorIcon, TEXT("TC_EditorIcon")},
	{TC_Alpha, TEXT("TC_Alpha")},
	{TC_DistanceFieldFont, TEXT("TC_DistanceFieldFont")},
	{TC_HDR_Compressed, TEXT("TC_HDR_Compressed")},
	{TC_BC7, TEXT("TC_BC7")},
	{TC_HalfFloat, TEXT("TC_HalfFloat")},
	{TC_LQ, TEXT("TC_LQ")},
	{TC_EncodedReflectionCapture, TEXT("TC_EncodedReflectionCapture")},
	{TC_SingleFloat, TEXT("TC_SingleFloat")},
	{TC_HDR_F32, TEXT("TC_HDR_F32")},
	{TC_MAX, TEXT("TC_MAX")})

IMPLEMENT_ENUM(TextureFilter, TEXT("/Script/Engine"),
	{TF_Nearest, TEXT("TF_Nearest")},
	{TF_Bilinear, TEXT("TF_Bilinear")},
	{TF_Trilinear, TEXT("TF_Trilinear")},
	{TF_Default, TEXT("TF_Default")},
	{TF_MAX, TEXT("TF_MAX")})

IMPLEMENT_ENUM(TextureAddress, TEXT("/Script/Engine"),
	{TA_Wrap, TEXT("TA_Wrap")},
	{TA_Clamp, TEXT("TA_Clamp")},
	{TA_Mirror, TEXT("TA_Mirror")},
	{TA_MAX, TEXT("TA_MAX")})

IMPLEMENT_ENUM(ETextureSourceFormat, TEXT("/Script/Engine"),
	{TSF_Invalid, TEXT("TSF_Invalid")},
	{TSF_G8, TEXT("TSF_G8")},
	{TSF_BGRA8, TEXT("TSF_BGRA8")},
	{TSF_BGRE8, TEXT("TSF_BGRE8")},
	{TSF_RGBA16, TEXT("TSF_RGBA16")},
	{TSF_RGBA16F, TEXT("TSF_RGBA16F")},
	{TSF_RGBA8_DEPRECATED, TEXT("TSF_RGBA8_DEPRECATED")},
	{TSF_RGBE8_DEPRECATED, TEXT("TSF_RGBE8_DEPRECATED")},
	{TSF_G16, TEXT("TSF_G16")},
	{TSF_RGBA32F, TEXT("TSF_RGBA32F")},
	{TSF_R16F, TEXT("TSF_R16F")},
	{TSF_R32F, TEXT("TSF_R32F")},
	{TSF_MAX, TEXT("TSF_MAX")})

IMPLEMENT_STRUCT(FTextureSource, TEXT("/Script/Engine"))

IMPLEMENT_CLASS(UTexture,
	Class.Property(TEXT("Source"), &ThisClass::Source);
	Class.Property(TEXT("SRGB"), &ThisClass::SRGB, CPF_Edit);
	Class.Property(TEXT("CompressionSettings"), &ThisClass::CompressionSettings, CPF_Edit);
	Class.Property(TEXT("LODGroup"), &ThisClass::LODGroup, CPF_Edit);
	Class.Property(TEXT("MipGenSettings"), &ThisClass::MipGenSettings, CPF_Edit);
	Class.Property(TEXT("Filter"), &ThisClass::Filter, CPF_Edit);
	Class.Property(TEXT("MaxTextureSize"), &ThisClass::MaxTextureSize, CPF_Edit);
	Class.Property(TEXT("bFlipGreenChannel"), &ThisClass::bFlipGreenChannel, CPF_Edit);
	Class.Property(TEXT("CompressionNoAlpha"), &ThisClass::CompressionNoAlpha, CPF_Edit);
	Class.Property(TEXT("bPreserveBorder"), &ThisClass::bPreserveBorder, CPF_Edit);
	Class.Property(TEXT("LODBias"), &ThisClass::LODBias, CPF_Edit);
	Class.Property(TEXT("AdjustBrightness"), &ThisClass::AdjustBrightness, CPF_Edit);
	Class.Property(TEXT("AssetImportData"), &ThisClass::AssetImportData);
)

IMPLEMENT_CLASS(UTextureCube)

IMPLEMENT_CLASS(UTexture2D,
	Class.Property(TEXT("AddressX"), &ThisClass::AddressX, CPF_Edit);
	Class.Property(TEXT("AddressY"), &ThisClass::AddressY, CPF_Edit);
)

namespace Tesku::Private::Texture
{
	// The two deprecated formats have a byte size but no raw format: such a source can be kept and
	// its bytes read, while GetMipImage refuses it.
	ERawImageFormat::Type ToRawFormat(ETextureSourceFormat Format)
	{
		switch (Format)
		{
		case TSF_G8: return ERawImageFormat::G8;
		case TSF_BGRA8: return ERawImageFormat::BGRA8;
		case TSF_BGRE8: return ERawImageFormat::BGRE8;
		case TSF_RGBA16: return ERawImageFormat::RGBA16;
		case TSF_RGBA16F: return ERawImageFormat::RGBA16F;
		case TSF_G16: return ERawImageFormat::G16;
		case TSF_RGBA32F: return ERawImageFormat::RGBA32F;
		case TSF_R16F: return ERawImageFormat::R16F;
		case TSF_R32F: return ERawImageFormat::R32F;
		default: return ERawImageFormat::Invalid;
		}
	}

	// The inverse of ToRawFormat, over the same nine formats. A format added to one switch belongs
	// in the other too: without a case here, Init from an image of that format leaves the source
	// empty.
	ETextureSourceFormat FromRawFormat(ERawImageFormat::Type Format)
	{
		switch (Format)
		{
		case ERawImageFormat::G8: return TSF_G8;
		case ERawImageFormat::BGRA8: return TSF_BGRA8;
		case ERawImageFormat::BGRE8: return TSF_BGRE8;
		case ERawImageFormat::RGBA16: return TSF_RGBA16;
		case ERawImageFormat::RGBA16F: return TSF_RGBA16F;
		case ERawImageFormat::G16: return TSF_G16;
		case ERawImageFormat::RGBA32F: return TSF_RGBA32F;
		case ERawImageFormat::R16F: return TSF_R16F;
		case ERawImageFormat::R32F: return TSF_R32F;
		default: return TSF_Invalid;
		}
	}

	/** Bytes of the mips 0..NumMips-1 of a source, or -1 when the shape is unusable or over the cap. */
	int64 TotalBytes(int32 SizeX, int32 SizeY, int32 NumSlices, int32 NumMips, ETextureSourceFormat Format)
	{
		const int64 BytesPerPixel = FTextureSource::GetBytesPerPixel(Format);
		// At most 32 mips, so the shifts below go no further than 31, the largest an int32 allows.
		// A format without a byte size is refused here as well.
		if (SizeX <= 0 || SizeY <= 0 || NumSlices <= 0 || NumMips <= 0 || NumMips > 32 || BytesPerPixel <= 0) { return -1; }
		if (SizeX > UE::ImageWrapper::MaxImageDimension || SizeY > UE::ImageWrapper::MaxImageDimension) { return -1; }
		// The same pixel cap as decoded images: a source is never larger than an image we would decode.
		if ((int64)SizeX * SizeY * NumSlices > UE::ImageWrapper::MaxImagePixels) { return -1; }
		// A 4x2 BGRA8 source with one slice and 3 mips takes 4*2*4 + 2*1*4 + 1*1*4 = 32 + 8 + 4 =
		// 44 bytes. A side stops at 1, so mips past the smallest still add one pixel per slice.
		int64 Total = 0;
		for (int32 Mip = 0; Mip < NumMips; ++Mip)
		{
			const int64 MipX = FMath::Max(SizeX >> Mip, 1);
			const int64 MipY = FMath::Max(SizeY >> Mip, 1);
			Total += MipX * MipY * NumSlices * BytesPerPixel;
			// The callers cast the total to int32 to size their arrays, so MaxSourceBytes has to
			// stay within that range.
			if (Total > FTextureSource::MaxSourceBytes) { return -1; }
		}
		return Total;
	}
}

// Source

int64 FTextureSource::GetBytesPerPixel(ETextureSourceFormat InFormat)
{
	switch (InFormat)
	{
	case TSF_G8: return 1;
	case TSF_BGRA8: case TSF_BGRE8: case TSF_RGBA8_DEPRECATED: case TSF_RGBE8_DEPRECATED: return 4;
	case TSF_RGBA16: case TSF_RGBA16F: return 8;
	case TSF_G16: case TSF_R16F: return 2;
	case TSF_RGBA32F: return 16;
	case TSF_R32F: return 4;
	// Zero marks a format that cannot be stored: TotalBytes turns it into a refusal.
	default: return 0;
	}
}

// Sets the shape and a new id but no pixels, and returns the bytes the caller must then put into
// Data. The old source is dropped first, so a refused shape leaves an empty source rather than the
// earlier one.
int64 FTextureSource::InitShape(int32 NewSizeX, int32 NewSizeY, int32 NewNumSlices, int32 NewNumMips, ETextureSourceFormat NewFormat)
{
	Reset();
	const int64 Total = Tesku::Private::Texture::TotalBytes(NewSizeX, NewSizeY, NewNumSlices, NewNumMips, NewFormat);
	if (Total < 0)
	{
		UE_LOG(LogEngine, Warning, TEXT("A texture source of %dx%d, %d slices, %d mips is refused: not a size or format the engine keeps."), NewSizeX, NewSizeY,
			NewNumSlices, NewNumMips);
		return -1;
	}
	SizeX = NewSizeX;
	SizeY = NewSizeY;
	NumSlices = NewNumSlices;
	NumMips = NewNumMips;
	Format = NewFormat;
	Id = FGuid::NewGuid();
	return Total;
}

// NewData comes without a length, so the caller answers for it holding at least the shape's total
// bytes. It must not point into this source's own pixels, which InitShape lets go of before the
// copy. Null asks for zeroed pixels.
void FTextureSource::Init(int32 NewSizeX, int32 NewSizeY, int32 NewNumSlices, int32 NewNumMips, ETextureSourceFormat NewFormat, const uint8* NewData)
{
	const int64 Total = InitShape(NewSizeX, NewSizeY, NewNumSlices, NewNumMips, NewFormat);
	if (Total < 0) { return; }
	// Given pixels are copied over the buffer once; only a source without them starts black.
	Data = MakeShared<TArray<uint8>>();
	if (NewData) { Data->Append(NewData, (int32)Total); }
	else { Data->SetNumZeroed((int32)Total); }
}

// Takes over the array instead of copying it, and therefore wants exactly the shape's total. When
// the source is refused, the array stays with the caller, unchanged.
void FTextureSource::Init(int32 NewSizeX, int32 NewSizeY, int32 NewNumSlices, int32 NewNumMips, ETextureSourceFormat NewFormat, TArray<uint8>&& NewData)
{
	const int64 Total = InitShape(NewSizeX, NewSizeY, NewNumSlices, NewNumMips, NewFormat);
	if (Total < 0) { return; }
	if (Total != NewData.Num())
	{
		UE_LOG(LogEngine, Warning, TEXT("A texture source of %dx%d, %d slices, %d mips is refused: %d bytes given for %lld."), NewSizeX, NewSizeY, NewNumSlices,
			NewNumMips, NewData.Num(), (long long)Total);
		// InitShape has already set the new shape, and a shape without pixels must not remain.
		Reset();
		return;
	}
	Data = MakeShared<TArray<uint8>>(MoveTemp(NewData));
	NewData.Empty();
}

void FTextureSource::Init(const FImage& Image)
{
	ETextureSourceFormat SourceFormat = Tesku::Private::Texture::FromRawFormat(Image.Format);
	// The pointer overload called below cannot check a length, so the image's bytes are compared
	// with its own shape here.
	if (SourceFormat == TSF_Invalid || Image.RawData.Num() != Image.GetImageSizeBytes())
	{
		Reset();
		return;
	}
	// An image with no slice count is taken as one slice; only a single mip is made.
	Init(Image.SizeX, Image.SizeY, FMath::Max(Image.NumSlices, 1), 1, SourceFormat, Image.RawData.GetData());
}

// As for a const image, but the pixels are moved into the source; a refused image keeps them.
void FTextureSource::Init(FImage&& Image)
{
	ETextureSourceFormat SourceFormat = Tesku::Private::Texture::FromRawFormat(Image.Format);
	if (SourceFormat == TSF_Invalid || Image.RawData.Num() != Image.GetImageSizeBytes())
	{
		Reset();
		return;
	}
	Init(Image.SizeX, Image.SizeY, FMath::Max(Image.NumSlices, 1), 1, SourceFormat, MoveTemp(Image.RawData));
}

void FTextureSource::Reset()
{
	SizeX = SizeY = NumSlices = NumMips = 0;
	Format = TSF_Invalid;
	Id.Invalidate();
	// Lets go of this source's hold only: a save that shares the array still has its pixels.
	Data.Reset();
	// An UnlockMip that comes after a reset then makes no id for an empty source.
	bLocked = false;
}

// The mips lie one after another in Data, the largest first. In a 4x2 BGRA8 source with one slice,
// mip 2 starts at 32 + 8 = 40. An index past the last mip is not noticed here, so callers ask
// CalcMipSize first.
int64 FTextureSource::MipOffset(int32 MipIndex) const
{
	int64 Offset = 0;
	for (int32 Mip = 0; Mip < MipIndex; ++Mip) { Offset += CalcMipSize(Mip); }
	return Offset;
}

int64 FTextureSource::CalcMipSize(int32 MipIndex) const
{
	// Zero is also the answer for an empty source or a mip it does not have; the methods below
	// test for it before they touch Data.
	if (!IsValid() || MipIndex < 0 || MipIndex >= NumMips) { return 0; }
	const int64 MipX = FMath::Max(SizeX >> MipIndex, 1);
	const int64 MipY = FMath::Max(SizeY >> MipIndex, 1);
	return MipX * MipY * NumSlices * GetBytesPerPixel(Format);
}

bool FTextureSource::GetMipData(TArray<uint8>& OutMipData, int32 MipIndex) const
{
	// Emptied before the check, so a failed call leaves no earlier pixels in it.
	OutMipData.Reset();
	const int64 Size = CalcMipSize(MipIndex);
	if (Size <= 0) { return false; }
	OutMipData.SetNumUninitialized((int32)Size);
	std::memcpy(OutMipData.GetData(), Data->GetData() + MipOffset(MipIndex), (size_t)Size);
	return true;
}

bool FTextureSource::GetMipImage(FImage& OutImage, int32 BlockIndex, int32 LayerIndex, int32 MipIndex) const
{
	const ERawImageFormat::Type RawFormat = Tesku::Private::Texture::ToRawFormat(Format);
	// A source has one block and one layer, so only index 0 of each exists. A refusal here leaves
	// OutImage as it was.
	if (BlockIndex != 0 || LayerIndex != 0 || RawFormat == ERawImageFormat::Invalid || CalcMipSize(MipIndex) <= 0) { return false; }
	// The flag is a copy of the texture's SRGB, taken by PostLoad and UpdateResource: a change of
	// SRGB shows in images only after one of them has run.
	const bool bGamma = bSRGBForImages && ERawImageFormat::GetFormatNeedsGammaSpace(RawFormat);
	OutImage.Init(FMath::Max(SizeX >> MipIndex, 1), FMath::Max(SizeY >> MipIndex, 1), NumSlices, RawFormat, bGamma ? EGammaSpace::sRGB : EGammaSpace::Linear);
	return GetMipData(OutImage.RawData, MipIndex);
}

// Gives the mip's pixels for writing, first making the array this source's own if a save still
// shares it. The lock is one flag for the whole source, not one per mip, and lasts until UnlockMip
// or Reset.
uint8* FTextureSource::LockMip(int32 MipIndex)
{
	if (CalcMipSize(MipIndex) <= 0) { return nullptr; }
	if (!Data.IsUnique())
	{
		// A save still writing these bytes keeps them as they were: the edit goes to a copy.
		Data = MakeShared<TArray<uint8>>(*Data);
	}
	else
	{
		// The last other holder let go on another thread: its reads come before our writes.
		std::atomic_thread_fence(std::memory_order_acquire);
	}
	// While this is set, WriteBulkRecord copies the pixels instead of sharing them, since the
	// caller may still be writing through the pointer.
	bLocked = true;
	return Data->GetData() + MipOffset(MipIndex);
}

// Sets no lock and needs no UnlockMip. The pointer should not be kept over a LockMip, which may
// move the source to a new array, nor over a Reset or Init.
const uint8* FTextureSource::LockMipReadOnly(int32 MipIndex) const
{
	return CalcMipSize(MipIndex) > 0 ? Data->GetData() + MipOffset(MipIndex) : nullptr;
}

// The index is ignored: one call ends the lock of every mip. Without a LockMip before it, the id
// stays as it is.
void FTextureSource::UnlockMip(int32)
{
	// Edited pixels are a new version of the source.
	if (bLocked) { Id = FGuid::NewGuid(); }
	bLocked = false;
}

// Writes width, height, slices, mips, format name, uncompressed byte count, the zlib-compressed
// pixels in Base64 and the id, parted by single spaces. ImportTextItem counts on this order.
bool FTextureSource::ExportTextItem(FString& ValueStr, const FTextureSource&, UObject*, int32, UObject*) const
{
	if (!IsValid())
	{
		// The space at the end matters: it makes an empty seventh part, so this text passes the
		// reader's count of parts.
		ValueStr += TEXT("0 0 0 0 TSF_Invalid 0 ");
		return true;
	}
	const TArray<uint8>& Bytes = *Data;
	// The worst-case size, as room for the output; compress2 replaces it with the size really
	// used, to which the array is then cut.
	uLongf CompressedSize = compressBound((uLong)Bytes.Num());
	TArray<uint8> Compressed;
	Compressed.SetNumUninitialized((int32)CompressedSize);
	// A failure returns before anything is added to ValueStr.
	if (compress2(Compressed.GetData(), &CompressedSize, Bytes.GetData(), (uLong)Bytes.Num(), Z_BEST_SPEED) != Z_OK) { return false; }
	Compressed.SetNum((int32)CompressedSize);
	const UEnum* FormatEnum = StaticEnum<ETextureSourceFormat>();
	ValueStr += FString::Printf(TEXT("%d %d %d %d %s %lld "), SizeX, SizeY, NumSlices, NumMips, *FormatEnum->GetNameStringByValue((int64)Format),
		(long long)Bytes.Num());
	ValueStr += FBase64::Encode(Compressed);
	// The id last: texts of packages saved before it was kept still read.
	ValueStr += TEXT(" ") + Id.ToString();
	return true;
}

bool FTextureSource::ImportTextItem(const TCHAR*& Buffer, int32, UObject*, FOutputDevice*)
{
	// The stored text comes from a package file: every number is checked before anything is sized.
	const FString Text(Buffer);
	TArray<FString> Parts;
	// Empty parts are kept, or the text of an empty source would split into six parts and be
	// refused.
	Text.ParseIntoArray(Parts, TEXT(" "), false);
	// Seven parts are a text without an id, or an empty source; eight end with the id.
	if (Parts.Num() != 7 && Parts.Num() != 8) { return false; }
	// An id that does not read costs only the id: the pixels get a new one.
	FGuid StoredId;
	if (Parts.Num() == 8 && !FGuid::ParseExact(Parts[7], EGuidFormats::Digits, StoredId)) { StoredId.Invalidate(); }
	const UEnum* FormatEnum = StaticEnum<ETextureSourceFormat>();
	const int64 FormatValue = FormatEnum->GetValueByNameString(Parts[4]);
	const int32 InSizeX = FCString::Atoi(*Parts[0]);
	const int32 InSizeY = FCString::Atoi(*Parts[1]);
	const int32 InSlices = FCString::Atoi(*Parts[2]);
	const int32 InMips = FCString::Atoi(*Parts[3]);
	const int64 InBytes = FCString::Atoi64(*Parts[5]);
	// Up to here a refusal leaves the source and Buffer as they were. From here on the source is
	// empty until Init, and Buffer stands at the end of the text even when false is returned, so
	// nothing else may follow the source in it.
	Reset();
	Buffer += Text.Len();
	// The text of an empty source: read successfully, with nothing to keep.
	if (InSizeX == 0 && InSizeY == 0 && FormatValue == TSF_Invalid) { return true; }
	if (FormatValue == INDEX_NONE) { return false; }
	const ETextureSourceFormat InFormat = (ETextureSourceFormat)FormatValue;
	const int64 Expected = Tesku::Private::Texture::TotalBytes(InSizeX, InSizeY, InSlices, InMips, InFormat);
	// The size worked out from the shape must equal the stated one. This comes before any
	// decoding, so the pixel array is never sized by an unchecked number from the text.
	if (Expected < 0 || Expected != InBytes) { return false; }
	TArray<uint8> Compressed;
	if (!FBase64::Decode(Parts[6], Compressed)) { return false; }
	TArray<uint8> Pixels;
	Pixels.SetNumUninitialized((int32)Expected);
	// On the way in this is the room in Pixels, on the way out the bytes written. Data that would
	// unpack to more fails in uncompress; data that unpacks to less succeeds there and is caught
	// by the size comparison.
	uLongf OutSize = (uLongf)Expected;
	if (uncompress(Pixels.GetData(), &OutSize, Compressed.GetData(), (uLong)Compressed.Num()) != Z_OK || (int64)OutSize != Expected) { return false; }
	Init(InSizeX, InSizeY, InSlices, InMips, InFormat, MoveTemp(Pixels));
	// Init has just made a new id; the stored one replaces it, so unchanged pixels keep their id
	// from one load to the next.
	if (StoredId.IsValid()) { Id = StoredId; }
	return IsValid();
}

namespace Tesku::Private::Texture
{
	// These names are the record's stored form. ReadBulkRecord fails when a field other than the
	// id is absent, so after a change of name, records written earlier no longer read.
	const FString SizeXKey = TEXT("SizeX");
	const FString SizeYKey = TEXT("SizeY");
	const FString SlicesKey = TEXT("Slices");
	const FString MipsKey = TEXT("Mips");
	const FString FormatKey = TEXT("Format");
	const FString IdKey = TEXT("Id");
	const FString PixelsKey = TEXT("Pixels");
}

TSharedPtr<FJsonValue> FTextureSource::WriteBulkRecord(UE::CoreUObject::FRecordBulkSections& Bulk) const
{
	using namespace Tesku::Private::Texture;
	TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
	// An empty source still writes its zeros, format name and an empty pixel section, because the
	// reader requires these fields.
	const bool bValid = IsValid();
	Record->SetNumberField(SizeXKey, bValid ? SizeX : 0);
	Record->SetNumberField(SizeYKey, bValid ? SizeY : 0);
	Record->SetNumberField(SlicesKey, bValid ? NumSlices : 0);
	Record->SetNumberField(MipsKey, bValid ? NumMips : 0);
	Record->SetStringField(FormatKey, StaticEnum<ETextureSourceFormat>()->GetNameStringByValue((int64)(bValid ? Format : TSF_Invalid)));
	// The reader treats the id as optional, so an empty source goes without one.
	if (bValid) { Record->SetStringField(IdKey, Id.ToString()); }
	// Unlocked pixels go to the section shared, not copied: a save writing them later keeps them as they
	// are now, since the source copies them before any change. Pixels open for writing are copied.
	if (bValid && !bLocked) { Record->SetField(PixelsKey, UE::CoreUObject::WriteSharedBulkSection(Data, Bulk)); }
	else { Record->SetField(PixelsKey, UE::CoreUObject::WriteBulkSection(bValid ? TConstArrayView<uint8>(*Data) : TConstArrayView<uint8>(), Bulk)); }
	return MakeShared<FJsonValueObject>(Record);
}

bool FTextureSource::ReadBulkRecord(const FJsonObject& Record, const UE::CoreUObject::FPropertyRecordOptions& Options)
{
	using namespace Tesku::Private::Texture;
	// The record comes from a package file: the sizes must agree with the section before anything is kept.
	Reset();
	int32 InSizeX = 0, InSizeY = 0, InSlices = 0, InMips = 0;
	FString FormatName;
	const TSharedPtr<FJsonValue> Pixels = Record.TryGetField(PixelsKey);
	if (!Record.TryGetNumberField(SizeXKey, InSizeX) || !Record.TryGetNumberField(SizeYKey, InSizeY) || !Record.TryGetNumberField(SlicesKey, InSlices)
		|| !Record.TryGetNumberField(MipsKey, InMips) || !Record.TryGetStringField(FormatKey, FormatName) || !Pixels.IsValid())
	{
		return false;
	}
	const int64 FormatValue = StaticEnum<ETextureSourceFormat>()->GetValueByNameString(FormatName);
	TSharedPtr<const TArray<uint8>> Bytes;
	if (!UE::CoreUObject::ReadBulkSection(*Pixels, Options, Bytes)) { return false; }
	// An empty source has to come without pixels: a zero shape that brings bytes contradicts
	// itself and is refused.
	if (InSizeX == 0 && InSizeY == 0 && FormatValue == TSF_Invalid) { return !Bytes.IsValid(); }
	if (FormatValue == INDEX_NONE || !Bytes.IsValid()) { return false; }
	const ETextureSourceFormat InFormat = (ETextureSourceFormat)FormatValue;
	const int64 Expected = TotalBytes(InSizeX, InSizeY, InSlices, InMips, InFormat);
	// Also what makes the next line's bare pointer valid: Init reads exactly the expected number
	// of bytes from it.
	if (Expected < 0 || Expected != Bytes->Num()) { return false; }
	// The section's array is shared and const, so its pixels are copied into an array of the
	// source's own.
	Init(InSizeX, InSizeY, InSlices, InMips, InFormat, Bytes->GetData());
	// An id that does not read costs only the id: the pixels keep the new one Init gave them.
	FString StoredIdText;
	FGuid StoredId;
	if (Record.TryGetStringField(IdKey, StoredIdText) && FGuid::ParseExact(StoredIdText, EGuidFormats::Digits, StoredId)) { Id = StoredId; }
	return IsValid();
}

// Textures

void UTexture::PostInitProperties()
{
	Super::PostInitProperties();
	// Only a new, lasting texture gets import data here. One being loaded, a transient one and the
	// class default object do not, and data already set are left alone.
	if (!HasAnyFlags(RF_ClassDefaultObject | RF_NeedLoad | RF_WasLoaded) && !AssetImportData && !HasAnyFlags(RF_Transient))
	{
		// The new object takes over the texture's transactional flag, so the two agree on taking
		// part in undo.
		AssetImportData = NewObject<UAssetImportData>(this, FName(TEXT("AssetImportData")), RF_DefaultSubObject | (GetFlags() & RF_Transactional));
	}
}

void UTexture::PostLoad()
{
	Super::PostLoad();
	Source.bSRGBForImages = SRGB;
	UpdateResource();
}

// To be called after a change of settings or source: it hands SRGB on to the source's images and
// raises the count, by which a reader that kept the last value can tell that the texture changed.
void UTexture::UpdateResource()
{
	Source.bSRGBForImages = SRGB;
	++ResourceUpdateCount;
}

namespace Tesku::Private::Texture
{
	/** The side after the size limit: halved (as whole mips are dropped) until it fits. */
	float LimitedSide(int32 Side, int32 OtherSide, int32 MaxSize)
	{
		// Zero or less means no limit.
		if (MaxSize <= 0) { return (float)Side; }
		int32 Longest = FMath::Max(Side, OtherSide);
		int32 Result = Side;
		// Both sides are halved as often as the longer one needs, which keeps their proportion.
		// With a limit of 1000, 4096x1024 is halved three times: 4096 becomes 512 and 1024 becomes
		// 128. A side does not fall below 1 by halving, and an empty source's 0 stays 0.
		while (Longest > MaxSize && Longest > 1)
		{
			Longest = FMath::Max(Longest >> 1, 1);
			Result = FMath::Max(Result >> 1, 1);
		}
		return (float)Result;
	}
}

namespace Tesku::Private::Texture
{
	// Sizes given by SetTextureSurfaceSize to textures without source pixels. The weak keys keep
	// no texture alive, and a new object in a dead one's place does not match its entry.
	struct FSurfaceSizes
	{
		FCriticalSection Lock;
		TMap<FWeakObjectPtr, FVector2f> Sizes;

		static FSurfaceSizes& Get()
		{
			// Never destroyed, so a size asked for while the process ends still finds the map and
			// its lock.
			static FSurfaceSizes* Instance = new FSurfaceSizes();
			return *Instance;
		}

		bool Find(const UTexture* Texture, FVector2f& OutSize)
		{
			FScopeLock Guard(&Lock);
			if (Sizes.IsEmpty()) { return false; }
			const FVector2f* Found = Sizes.Find(FWeakObjectPtr(Texture));
			// Copied out under the lock: the entry may move as soon as another thread adds one.
			if (Found) { OutSize = *Found; }
			return Found != nullptr;
		}
	};
}

void UE::Testing::SetTextureSurfaceSize(const UTexture* Texture, float Width, float Height)
{
	Tesku::Private::Texture::FSurfaceSizes& Surfaces = Tesku::Private::Texture::FSurfaceSizes::Get();
	FScopeLock Guard(&Surfaces.Lock);
	// A negative width takes the entry away again, whatever the height; zero is kept as a size.
	if (Width < 0.0f) { Surfaces.Sizes.Remove(FWeakObjectPtr(Texture)); }
	else { Surfaces.Sizes.Add(FWeakObjectPtr(Texture), FVector2f(Width, Height)); }
}

float UTexture::GetSurfaceWidth() const
{
	FVector2f Set;
	// A size that was set counts only while the source is empty. With source pixels, their limited
	// size is the answer.
	if (!Source.IsValid() && Tesku::Private::Texture::FSurfaceSizes::Get().Find(this, Set)) { return Set.X; }
	return Tesku::Private::Texture::LimitedSide(Source.GetSizeX(), Source.GetSizeY(), MaxTextureSize);
}

float UTexture::GetSurfaceHeight() const
{
	FVector2f Set;
	if (!Source.IsValid() && Tesku::Private::Texture::FSurfaceSizes::Get().Find(this, Set)) { return Set.Y; }
	// The height goes first here, since LimitedSide returns its first argument's side and uses the
	// other only to find the longer one.
	return Tesku::Private::Texture::LimitedSide(Source.GetSizeY(), Source.GetSizeX(), MaxTextureSize);
}

// Makes a texture of one mip held in the platform fields, leaving Source empty. InImageData is
// either empty, which gives zeroed pixels, or exactly the size of the mip. The texture is not
// rooted, so the caller has to keep a reference to it.
UTexture2D* UTexture2D::CreateTransient(int32 InSizeX, int32 InSizeY, EPixelFormat InFormat, const FName InName, TConstArrayView<uint8> InImageData)
{
	int64 BytesPerPixel = 0;
	switch (InFormat)
	{
	case PF_B8G8R8A8: case PF_R8G8B8A8: BytesPerPixel = 4; break;
	case PF_G8: BytesPerPixel = 1; break;
	case PF_G16: BytesPerPixel = 2; break;
	case PF_FloatRGBA: BytesPerPixel = 8; break;
	case PF_A32B32G32R32F: BytesPerPixel = 16; break;
	default: break;
	}
	if (InSizeX <= 0 || InSizeY <= 0 || InSizeX > UE::ImageWrapper::MaxImageDimension || InSizeY > UE::ImageWrapper::MaxImageDimension || BytesPerPixel == 0)
	{
		UE_LOG(LogEngine, Warning, TEXT("Invalid parameters specified for UTexture2D::CreateTransient()"));
		return nullptr;
	}
	const int64 Bytes = (int64)InSizeX * InSizeY * BytesPerPixel;
	// The cap comes before the int32 cast below; the exact length lets the copy read the whole
	// size from the caller's data.
	if (Bytes > FTextureSource::MaxSourceBytes || (InImageData.Num() > 0 && InImageData.Num() != Bytes))
	{
		UE_LOG(LogEngine, Warning, TEXT("Invalid parameters specified for UTexture2D::CreateTransient()"));
		return nullptr;
	}
	UTexture2D* Texture = NewObject<UTexture2D>(GetTransientPackage(), InName, RF_Transient);
	Texture->PlatformSizeX = InSizeX;
	Texture->PlatformSizeY = InSizeY;
	Texture->PlatformFormat = InFormat;
	Texture->PlatformMip0.SetNumZeroed((int32)Bytes);
	if (InImageData.Num() > 0) { std::memcpy(Texture->PlatformMip0.GetData(), InImageData.GetData(), (size_t)Bytes); }
	return Texture;
}

int32 UTexture2D::GetSizeX() const
{
	// A texture from CreateTransient has its size only here, and MaxTextureSize does not limit it;
	// others fall back to the size of their source.
	return PlatformSizeX > 0 ? PlatformSizeX : FMath::RoundToInt(GetSurfaceWidth());
}

int32 UTexture2D::GetSizeY() const
{
	return PlatformSizeY > 0 ? PlatformSizeY : FMath::RoundToInt(GetSurfaceHeight());
}
