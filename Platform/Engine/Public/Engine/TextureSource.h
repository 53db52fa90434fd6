// FTextureSource: a texture's own pixels, as imported: size, slices, mips and format, with the mip
// data in one block. The engine builds its platform data from them.
#pragma once

#include "CoreMinimal.h"
#include "Engine/TextureDefines.h"
#include "Misc/Guid.h"
#include "UObject/ObjectMacros.h"

struct FImage;
class FJsonObject;
class FJsonValue;
class FOutputDevice;
class UObject;

namespace UE::CoreUObject
{
	struct FPropertyRecordOptions;
	struct FRecordBulkSections;
}

USTRUCT()
struct ENGINE_API FTextureSource
{
	GENERATED_BODY()
	DECLARE_STRUCT(FTextureSource)

	/** Sized for the mips; copies NewData (the mips one after another) when given, else zeroes. */
	void Init(int32 NewSizeX, int32 NewSizeY, int32 NewNumSlices, int32 NewNumMips, ETextureSourceFormat NewFormat, const uint8* NewData = nullptr);
	/**
	 * Sized for the mips, keeping NewData's buffer as the pixels (emptied when taken). Data of another
	 * size than the mips take is refused: the source is left empty and NewData as it was.
	 */
	void Init(int32 NewSizeX, int32 NewSizeY, int32 NewNumSlices, int32 NewNumMips, ETextureSourceFormat NewFormat, TArray<uint8>&& NewData);
	/** One mip from the image, converted to the nearest source format. */
	void Init(const FImage& Image);
	/** As Init(const FImage&), keeping the image's buffer (its RawData emptied when taken). */
	void Init(FImage&& Image);
	/** Empties the source (no pixels). */
	void Reset();

	bool IsValid() const { return SizeX > 0 && SizeY > 0 && NumSlices > 0 && NumMips > 0 && Format != TSF_Invalid; }
	int32 GetSizeX() const { return SizeX; }
	int32 GetSizeY() const { return SizeY; }
	int32 GetNumSlices() const { return NumSlices; }
	int32 GetNumMips() const { return NumMips; }
	int32 GetNumBlocks() const { return IsValid() ? 1 : 0; }
	int32 GetNumLayers() const { return IsValid() ? 1 : 0; }
	ETextureSourceFormat GetFormat(int32 LayerIndex = 0) const { return Format; }
	FGuid GetId() const { return Id; }
	int64 GetBytesPerPixel(int32 LayerIndex = 0) const { return GetBytesPerPixel(Format); }
	static int64 GetBytesPerPixel(ETextureSourceFormat Format);
	/** Bytes of one mip (all slices). */
	int64 CalcMipSize(int32 MipIndex) const;
	/** True when the source is 8-bit BGRA or grayscale, which the engine stores as PNG. */
	bool IsPNGCompressed() const { return Format == TSF_BGRA8 || Format == TSF_G8; }

	/** The mip's bytes; false for a mip the source does not have. */
	bool GetMipData(TArray<uint8>& OutMipData, int32 MipIndex) const;
	/** The mip as an image in its format (sRGB for 8-bit colour when the texture is sRGB); false when there is no such mip. */
	bool GetMipImage(FImage& OutImage, int32 BlockIndex, int32 LayerIndex, int32 MipIndex) const;
	bool GetMipImage(FImage& OutImage, int32 MipIndex = 0) const { return GetMipImage(OutImage, 0, 0, MipIndex); }
	/** Writable mip bytes until UnlockMip; null for a mip the source does not have. */
	uint8* LockMip(int32 MipIndex);
	const uint8* LockMipReadOnly(int32 MipIndex) const;
	void UnlockMip(int32 MipIndex);
	bool IsMipLocked() const { return bLocked; }

	/** Whether GetMipImage tags 8-bit colour as sRGB: the owning texture's setting. */
	bool bSRGBForImages = true;

	/** The stored text: "SizeX SizeY Slices Mips Format Bytes", the pixels, compressed, in base64, then the id (32 hex digits). */
	bool ExportTextItem(FString& ValueStr, const FTextureSource& DefaultValue, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const;
	bool ImportTextItem(const TCHAR*& Buffer, int32 PortFlags, UObject* Parent, FOutputDevice* ErrorText);
	/**
	 * What a package with binary sections stores: the sizes, format and id as fields, the pixels as
	 * they are in a section of their own, written straight from them. The text form is still read.
	 */
	TSharedPtr<FJsonValue> WriteBulkRecord(UE::CoreUObject::FRecordBulkSections& Bulk) const;
	bool ReadBulkRecord(const FJsonObject& Record, const UE::CoreUObject::FPropertyRecordOptions& Options);

	/** A source larger than this (uncompressed), or of more pixels than a decoded image may have, is refused. */
	static constexpr int64 MaxSourceBytes = 1024ll * 1024 * 1024;

private:
	int64 MipOffset(int32 MipIndex) const;
	/** Empties the source and sets its shape; the bytes the mips take, or -1 (the source left empty) when the shape is refused. */
	int64 InitShape(int32 NewSizeX, int32 NewSizeY, int32 NewNumSlices, int32 NewNumMips, ETextureSourceFormat NewFormat);

	int32 SizeX = 0;
	int32 SizeY = 0;
	int32 NumSlices = 0;
	int32 NumMips = 0;
	ETextureSourceFormat Format = TSF_Invalid;
	FGuid Id;
	/** Null when empty. Shared with saves writing it on a worker: it is never changed while shared (LockMip copies it first). */
	TSharedPtr<TArray<uint8>> Data;
	bool bLocked = false;
};
