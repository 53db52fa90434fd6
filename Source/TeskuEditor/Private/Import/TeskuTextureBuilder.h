// FTeskuTextureBuilder: texture assets from pixels or from the encoded images of packages and
// downloads, with settings chosen by the texture's role, and the packed ORM texture (occlusion in
// R, roughness in G, metallic in B, specular level in A) made from separate maps. The assets are
// made on the game thread; the pixel work of a packed texture runs on a job worker meanwhile.
#pragma once

#include "CoreMinimal.h"
#include "TeskuTextureRole.h"

class UTexture2D;
struct FTeskuTexturePixels;
struct FTextureSource;

class FTeskuTextureBuilder
{
public:
	/** The service's own ior maps: a texel already is the specular level. */
	static constexpr float StandardIorScale = 0.79f;
	static constexpr float StandardIorBias = 1.0f;

	/**
	 * The texture Folder/Name made, or updated in place when it exists, from BGRA pixels of
	 * Width x Height; MaxTextureSize above 0 limits its size. Null with a warning when the buffer
	 * does not match the size or the name is taken by another kind of asset.
	 */
	static UTexture2D* CreateTextureFromPixels(const TArray<uint8>& Pixels, int32 Width, int32 Height, const FString& Folder, const FString& Name,
		ETeskuTextureRole Role, int32 MaxTextureSize, TArray<FString>& Warnings);

	/** The pixels as a one-mip BGRA source, which takes their buffer over (emptied); an empty source,
	 *  the pixels left as they were, when they are invalid or the source refuses their size. Touches
	 *  no engine object: any thread. */
	static FTextureSource MakeSource(FTeskuTexturePixels& InOutPixels);

	/** As CreateTextureFromPixels from a source made ahead, which the texture takes over. */
	static UTexture2D* CreateTextureFromSource(FTextureSource&& Source, const FString& Folder, const FString& Name, ETeskuTextureRole Role,
		int32 MaxTextureSize, TArray<FString>& Warnings);

	/** As CreateTextureFromPixels from an encoded image; null with a warning when it cannot be decoded. */
	static UTexture2D* CreateTextureFromUsd(const TArray<uint8>& Bytes, const FString& Folder, const FString& Name, ETeskuTextureRole Role,
		int32 MaxTextureSize, TArray<FString>& Warnings);

	/** As CreateTextureFromUsd from the image's pixels decoded ahead (EncodedBytes: the image's size, for the warning). */
	static UTexture2D* CreateTextureFromDecoded(const FTeskuTexturePixels& Decoded, int32 EncodedBytes, const FString& Folder, const FString& Name,
		ETeskuTextureRole Role, int32 MaxTextureSize, TArray<FString>& Warnings);
	/** The same, the texture taking the pixels' buffer over (Decoded emptied when it does). */
	static UTexture2D* CreateTextureFromDecoded(FTeskuTexturePixels&& Decoded, int32 EncodedBytes, const FString& Folder, const FString& Name,
		ETeskuTextureRole Role, int32 MaxTextureSize, TArray<FString>& Warnings);

	/** An encoded image as BGRA pixels; false for an unknown, damaged or oversized image. */
	static bool DecodeUsdTexture(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<uint8>& OutPixels);

	/** The image's size from its header alone; false unless both sides are above 0. */
	static bool ReadImageSize(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight);

	/**
	 * The ORM texture packed from whichever maps are given (null or empty ones are missing), at the
	 * size of the largest readable map. Missing channels get constants: occlusion 255, roughness
	 * 128, metallic 0, specular level 255. Null when no map has a readable size or none decodes.
	 * On the game thread the maps are decoded and packed on a job worker; cancelling that job
	 * makes nothing (null, with a warning).
	 */
	static UTexture2D* BuildOrmTexture(const TArray<uint8>* MetallicBytes, const TArray<uint8>* RoughnessBytes, const TArray<uint8>* OcclusionBytes,
		const FString& Folder, const FString& Name, int32 MaxTextureSize, TArray<FString>& Warnings, const TArray<uint8>* IorBytes = nullptr,
		float IorScale = StandardIorScale, float IorBias = StandardIorBias);

	/** The ORM texture made from pixels packed ahead (FTeskuTexturePixels::PackOrm): their warnings, then the texture. */
	static UTexture2D* CreateOrmTexture(const FTeskuTexturePixels& Packed, const FString& Folder, const FString& Name, int32 MaxTextureSize,
		TArray<FString>& Warnings);
	/** The same, the texture taking the pixels' buffer over (Packed emptied when it does). */
	static UTexture2D* CreateOrmTexture(FTeskuTexturePixels&& Packed, const FString& Folder, const FString& Name, int32 MaxTextureSize,
		TArray<FString>& Warnings);

	static bool IsStandardIorEncoding(float Scale, float Bias);

	/** The 8-bit specular level of an ior texel (itself under the standard encoding; 128 when the ior is not a number). */
	static uint8 IorTexelToSpecular(uint8 Texel, float Scale, float Bias);
};
