// UTexture2D: a two-dimensional texture asset, or a transient texture made at run time from pixels.
#pragma once

#include "Containers/ArrayView.h"
#include "CoreMinimal.h"
#include "Engine/Texture.h"

UCLASS()
class ENGINE_API UTexture2D : public UTexture
{
	GENERATED_BODY()
	DECLARE_CLASS(UTexture2D, UTexture, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UTexture2D() = default;
	explicit UTexture2D(const FObjectInitializer& ObjectInitializer) : UTexture(ObjectInitializer) {}

	/**
	 * A transient texture of the size and pixel format with one mip of zeroed pixels (its platform
	 * data); null for a size of 0 or less, over the engine's largest side, or a format not kept here.
	 */
	static UTexture2D* CreateTransient(int32 InSizeX, int32 InSizeY, EPixelFormat InFormat = PF_B8G8R8A8, const FName InName = NAME_None,
		TConstArrayView<uint8> InImageData = TConstArrayView<uint8>());

	/** The built size: the platform data's when made at run time, else the surface size. */
	int32 GetSizeX() const;
	int32 GetSizeY() const;
	EPixelFormat GetPixelFormat() const { return PlatformFormat; }
	/** The run-time pixels of a transient texture (mip 0), writable; empty for assets. */
	TArray<uint8>& GetPlatformMip0() { return PlatformMip0; }
	const TArray<uint8>& GetPlatformMip0() const { return PlatformMip0; }

	TextureAddress AddressX = TA_Wrap;
	TextureAddress AddressY = TA_Wrap;

private:
	int32 PlatformSizeX = 0;
	int32 PlatformSizeY = 0;
	EPixelFormat PlatformFormat = PF_Unknown;
	TArray<uint8> PlatformMip0;
};
