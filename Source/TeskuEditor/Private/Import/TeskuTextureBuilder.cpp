/*
 * Creates texture assets, or refreshes existing ones, from encoded bytes, decoded pixels or
 * separate maps packed into one. Every route that succeeds ends in CreateTextureFromSource, which
 * finds or makes the asset, swaps its source data and applies the settings of its role. Pixels
 * reach it either moved through MakeSource or copied by CreateTextureFromPixels. The moving
 * overloads fall back to the copying ones when no valid source comes out, so that warnings are
 * worded in one place. Failures return null or false, not an error value.
 */
#include "TeskuTextureBuilder.h"

#include "Templates/Casts.h"
#include "Async/Async.h"
#include "Engine/Texture2D.h"
#include "Engine/TextureSource.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageWrapperLimits.h"
#include "Modules/ModuleManager.h"
#include "TeskuAssetPackages.h"
#include "TeskuTexturePixels.h"
#include "UObject/Package.h"
#include "UObject/WorkWhileLoopRuns.h"


namespace Tesku::Private::TextureBuilder
{
	// Loads the module on first use and asserts when it cannot, so callers use the reference
	// without a test.
	IImageWrapperModule& ImageWrappers()
	{
		return FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper")));
	}

	/** A wrapper holding the bytes with a header inside the image caps; null otherwise. */
	TSharedPtr<IImageWrapper> OpenImage(const TArray<uint8>& Bytes)
	{
		// The size is tested before the format is detected, so oversized input is never parsed.
		if (Bytes.IsEmpty() || Bytes.Num() > UE::ImageWrapper::MaxCompressedImageBytes)
		{
			return nullptr;
		}
		IImageWrapperModule& Wrappers = ImageWrappers();
		const EImageFormat Format = Wrappers.DetectImageFormat(Bytes.GetData(), Bytes.Num());
		if (Format == EImageFormat::Invalid)
		{
			return nullptr;
		}
		TSharedPtr<IImageWrapper> Wrapper = Wrappers.CreateImageWrapper(Format);
		if (!Wrapper || !Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num()))
		{
			return nullptr;
		}
		// At this point only the compressed bytes have been set; the full pixels are asked for
		// later with GetRaw, so these caps apply before that large allocation. The 64-bit values
		// keep the product exact: 65536 x 65536 is 4294967296, which does not fit in 32 bits.
		const int64 Width = Wrapper->GetWidth();
		const int64 Height = Wrapper->GetHeight();
		if (Width < 1 || Height < 1 || Width > UE::ImageWrapper::MaxImageDimension || Height > UE::ImageWrapper::MaxImageDimension ||
			Width * Height > UE::ImageWrapper::MaxImagePixels)
		{
			return nullptr;
		}
		return Wrapper;
	}

	/** Pixels this many bytes or more are copied into the source on a worker with the loop running. */
	constexpr int64 CopyOnWorkerBytes = int64(1) << 20;

	// Only colour is marked sRGB. The other roles hold data that shaders must read as stored, and
	// a gamma conversion would bend the values.
	void ApplyRole(UTexture2D& Texture, ETeskuTextureRole Role)
	{
		switch (Role)
		{
		case ETeskuTextureRole::Color:
			Texture.SRGB = true;
			Texture.CompressionSettings = TC_Default;
			Texture.LODGroup = TEXTUREGROUP_World;
			break;
		case ETeskuTextureRole::Normal:
			Texture.SRGB = false;
			Texture.CompressionSettings = TC_Normalmap;
			Texture.LODGroup = TEXTUREGROUP_WorldNormalMap;
			// The package's maps are OpenGL-style; the engine's are DirectX-style.
			Texture.bFlipGreenChannel = true;
			break;
		case ETeskuTextureRole::Orm:
		case ETeskuTextureRole::Metallic:
		case ETeskuTextureRole::Roughness:
			Texture.SRGB = false;
			Texture.CompressionSettings = TC_Masks;
			Texture.LODGroup = TEXTUREGROUP_WorldSpecular;
			break;
		// A role without a case of its own is treated as linear data with default compression.
		default:
			Texture.SRGB = false;
			Texture.CompressionSettings = TC_Default;
			Texture.LODGroup = TEXTUREGROUP_World;
			break;
		}
		// The mip settings come from the LOD group, so this relies on each case above having set
		// one.
		Texture.MipGenSettings = TMGS_FromTextureGroup;
	}

}

UTexture2D* FTeskuTextureBuilder::CreateTextureFromPixels(const TArray<uint8>& Pixels, int32 Width, int32 Height, const FString& Folder,
	const FString& Name, ETeskuTextureRole Role, int32 MaxTextureSize, TArray<FString>& Warnings)
{
	// The product is taken in 64 bits: 2048 x 1024 needs exactly 8388608 bytes, while 32768 x
	// 32768 x 4 is 2^32, which would wrap to 0 in 32 bits and match an empty buffer.
	if (Width <= 0 || Height <= 0 || int64(Width) * int64(Height) * 4 != int64(Pixels.Num()))
	{
		Warnings.Add(FString::Printf(TEXT("Texture %s: pixel buffer does not match %dx%d."), *Name, Width, Height));
		return nullptr;
	}
	FTextureSource Source;
	// The copy is only bytes; no texture is touched before it ends.
	auto Copy = [&Source, &Pixels, Width, Height]() { Source.Init(Width, Height, 1, 1, TSF_BGRA8, Pixels.GetData()); };
	// The limit is 1 MiB: 512 x 512 pixels are exactly 1048576 bytes and go to the worker, 256 x
	// 256 are copied here. Copy refers to locals by reference, so it has to end before Source is
	// moved on.
	if (Pixels.Num() >= Tesku::Private::TextureBuilder::CopyOnWorkerBytes && UE::CoreUObject::CanRunLoopWhileWorking()) { UE::CoreUObject::RunWorkWhileLoopRuns(Copy); }
	else { Copy(); }
	return CreateTextureFromSource(MoveTemp(Source), Folder, Name, Role, MaxTextureSize, Warnings);
}

FTextureSource FTeskuTextureBuilder::MakeSource(FTeskuTexturePixels& InOutPixels)
{
	FTextureSource Source;
	// Invalid input returns before the move, so its pixels and warnings are still there for the
	// copying overload.
	if (!InOutPixels.IsValid()) { return Source; }
	Source.Init(InOutPixels.Width, InOutPixels.Height, 1, 1, TSF_BGRA8, MoveTemp(InOutPixels.Pixels));
	return Source;
}

UTexture2D* FTeskuTextureBuilder::CreateTextureFromSource(FTextureSource&& Source, const FString& Folder, const FString& Name, ETeskuTextureRole Role,
	int32 MaxTextureSize, TArray<FString>& Warnings)
{
	// An asset of the same folder and name is edited in place, so whatever refers to it keeps a
	// valid reference.
	UTexture2D* Texture = Cast<UTexture2D>(FTeskuAssetPackages::FindExistingAsset(Folder, Name, UTexture2D::StaticClass()));
	const bool bNew = Texture == nullptr;
	if (Texture)
	{
		// The edit is announced before the source changes; a new texture has no earlier state to
		// announce or record.
		Texture->PreEditChange(nullptr);
		Texture->Modify();
	}
	else
	{
		TValueOrError<UPackage*, FTeskuError> Package = FTeskuAssetPackages::PrepareAssetPackage(Folder, Name, UTexture2D::StaticClass());
		if (Package.HasError())
		{
			Warnings.Add(Package.GetError().Message);
			return nullptr;
		}
		Texture = NewObject<UTexture2D>(Package.GetValue(), UTexture2D::StaticClass(), FName(*Name), RF_Public | RF_Standalone);
		if (!Texture)
		{
			return nullptr;
		}
	}
	// A large source the texture had is let go on a worker: freeing it is most of what the handover costs.
	FTextureSource Replaced = MoveTemp(Texture->Source);
	Texture->Source = MoveTemp(Source);
	// The worker owns the old data by move and nothing waits for it. A new texture has no valid
	// source, so no task starts.
	if (Replaced.IsValid()) { Async(EAsyncExecution::ThreadPool, [Replaced = MoveTemp(Replaced)]() mutable { Replaced.Reset(); }); }
	Tesku::Private::TextureBuilder::ApplyRole(*Texture, Role);
	// Zero or less leaves the limit as it is, which for an existing texture is the one it already
	// had.
	if (MaxTextureSize > 0)
	{
		Texture->MaxTextureSize = MaxTextureSize;
	}
	// Comes after the source, role and size limit, because the resource is built from all of them.
	Texture->UpdateResource();
	FTeskuAssetPackages::FinishAssetEdit(Texture, bNew);
	return Texture;
}

UTexture2D* FTeskuTextureBuilder::CreateTextureFromUsd(const TArray<uint8>& Bytes, const FString& Folder, const FString& Name, ETeskuTextureRole Role,
	int32 MaxTextureSize, TArray<FString>& Warnings)
{
	return CreateTextureFromDecoded(FTeskuTexturePixels::Decode(Bytes), Bytes.Num(), Folder, Name, Role, MaxTextureSize, Warnings);
}

UTexture2D* FTeskuTextureBuilder::CreateTextureFromDecoded(const FTeskuTexturePixels& Decoded, int32 EncodedBytes, const FString& Folder, const FString& Name,
	ETeskuTextureRole Role, int32 MaxTextureSize, TArray<FString>& Warnings)
{
	// EncodedBytes serves only this message; the pixels are judged by Decoded alone.
	if (!Decoded.IsValid())
	{
		Warnings.Add(FString::Printf(TEXT("Could not decode texture %s (%d bytes); skipped."), *Name, EncodedBytes));
		return nullptr;
	}
	return CreateTextureFromPixels(Decoded.Pixels, Decoded.Width, Decoded.Height, Folder, Name, Role, MaxTextureSize, Warnings);
}

UTexture2D* FTeskuTextureBuilder::CreateTextureFromDecoded(FTeskuTexturePixels&& Decoded, int32 EncodedBytes, const FString& Folder, const FString& Name,
	ETeskuTextureRole Role, int32 MaxTextureSize, TArray<FString>& Warnings)
{
	FTextureSource Source = MakeSource(Decoded);
	// Pixels the source would not take get the warnings and results of the copying path.
	if (!Source.IsValid()) { return CreateTextureFromDecoded(static_cast<const FTeskuTexturePixels&>(Decoded), EncodedBytes, Folder, Name, Role, MaxTextureSize, Warnings); }
	return CreateTextureFromSource(MoveTemp(Source), Folder, Name, Role, MaxTextureSize, Warnings);
}

bool FTeskuTextureBuilder::DecodeUsdTexture(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<uint8>& OutPixels)
{
	// The outputs are cleared first and filled only at the end, so a failure leaves 0 x 0 and no
	// pixels.
	OutWidth = 0;
	OutHeight = 0;
	OutPixels.Reset();
	const TSharedPtr<IImageWrapper> Wrapper = Tesku::Private::TextureBuilder::OpenImage(Bytes);
	if (!Wrapper)
	{
		return false;
	}
	TArray<uint8> Raw;
	// Whatever the file's format, the pixels are asked for as 8-bit BGRA, four bytes each, the
	// layout the texture source is later set up with.
	if (!Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw))
	{
		return false;
	}
	const int64 Width = Wrapper->GetWidth();
	const int64 Height = Wrapper->GetHeight();
	const int64 Expected = Width * Height * 4;
	// The byte count must stay below 2^31 to fit an array's 32-bit count: 23170 x 23170 needs
	// 2147395600 and passes, 23171 x 23171 needs 2147580964 and is refused.
	if (Width < 1 || Height < 1 || Expected >= (int64(1) << 31) || int64(Raw.Num()) != Expected)
	{
		return false;
	}
	OutWidth = int32(Width);
	OutHeight = int32(Height);
	OutPixels = MoveTemp(Raw);
	return true;
}

// Asks only for the size, without decoding pixels. The caps of OpenImage hold here too, so an
// image above them gives false and 0 x 0.
bool FTeskuTextureBuilder::ReadImageSize(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight)
{
	OutWidth = 0;
	OutHeight = 0;
	const TSharedPtr<IImageWrapper> Wrapper = Tesku::Private::TextureBuilder::OpenImage(Bytes);
	if (!Wrapper)
	{
		return false;
	}
	OutWidth = Wrapper->GetWidth();
	OutHeight = Wrapper->GetHeight();
	return OutWidth > 0 && OutHeight > 0;
}

// Scale and bias must both lie within 0.005 of the standard pair; one alone is not enough.
bool FTeskuTextureBuilder::IsStandardIorEncoding(float Scale, float Bias)
{
	return FMath::Abs(Scale - StandardIorScale) <= 0.005f && FMath::Abs(Bias - StandardIorBias) <= 0.005f;
}

// In the standard encoding the texel already serves as the specular level. Otherwise it is turned
// back into an index of refraction, then into reflectance at normal incidence, times 12.5 because
// the engine's specular of 1 stands for 0.08. An index of 1.5 gives 0.2, then 0.04, then 0.5,
// which rounds to 128; 1.0 gives 0, and 2.0 gives about 1.39, clamped to 255.
uint8 FTeskuTextureBuilder::IorTexelToSpecular(uint8 Texel, float Scale, float Bias)
{
	if (IsStandardIorEncoding(Scale, Bias))
	{
		return Texel;
	}
	const double Ior = double(Texel) / 255.0 * double(Scale) + double(Bias);
	const double Ratio = (Ior - 1.0) / (Ior + 1.0);
	const double Level = Ratio * Ratio * 12.5;
	// An index of -1 divides by zero; the fallback of 128 is the value an index of 1.5 gives.
	if (!FMath::IsFinite(Level))
	{
		return 128;
	}
	return uint8(FMath::FloorToDouble(FMath::Clamp(Level, 0.0, 1.0) * 255.0 + 0.5));
}

UTexture2D* FTeskuTextureBuilder::BuildOrmTexture(const TArray<uint8>* MetallicBytes, const TArray<uint8>* RoughnessBytes,
	const TArray<uint8>* OcclusionBytes, const FString& Folder, const FString& Name, int32 MaxTextureSize, TArray<FString>& Warnings,
	const TArray<uint8>* IorBytes, float IorScale, float IorBias)
{
	FTeskuTexturePixels Packed;
	FTextureSource Source;
	// Packed and Source live outside the lambda, so the worker's results are still there once the
	// job has ended. The lambda itself always reports success, so an error can only come from
	// MakeOnWorker.
	const TValueOrError<void, FTeskuError> Made = FTeskuTexturePixels::MakeOnWorker(FString::Printf(TEXT("Packing %s"), *Name),
		[&](FTeskuJobContext* Context) -> TValueOrError<void, FTeskuError>
		{
			FTeskuTexturePixels::BeforeWork(0);
			Packed = FTeskuTexturePixels::PackOrm(MetallicBytes, RoughnessBytes, OcclusionBytes, IorBytes, IorScale, IorBias, Context);
			// The source's copy of the pixels is made here too: the game thread only hands it over.
			Source = MakeSource(Packed);
			return MakeValue();
		});
	if (Made.HasError())
	{
		Warnings.Add(FString::Printf(TEXT("Packing %s was cancelled; it was not made."), *Name));
		return nullptr;
	}
	// CreateOrmTexture appends the packing warnings itself, so they are added below only when this
	// path is not taken; otherwise they would appear twice.
	if (!Source.IsValid()) { return CreateOrmTexture(Packed, Folder, Name, MaxTextureSize, Warnings); }
	Warnings.Append(Packed.Warnings);
	return CreateTextureFromSource(MoveTemp(Source), Folder, Name, ETeskuTextureRole::Orm, MaxTextureSize, Warnings);
}

UTexture2D* FTeskuTextureBuilder::CreateOrmTexture(const FTeskuTexturePixels& Packed, const FString& Folder, const FString& Name, int32 MaxTextureSize,
	TArray<FString>& Warnings)
{
	// Passed on before the validity test, so the caller learns why a packing failed even when no
	// texture is made.
	Warnings.Append(Packed.Warnings);
	if (!Packed.IsValid()) { return nullptr; }
	return CreateTextureFromPixels(Packed.Pixels, Packed.Width, Packed.Height, Folder, Name, ETeskuTextureRole::Orm, MaxTextureSize, Warnings);
}

UTexture2D* FTeskuTextureBuilder::CreateOrmTexture(FTeskuTexturePixels&& Packed, const FString& Folder, const FString& Name, int32 MaxTextureSize,
	TArray<FString>& Warnings)
{
	FTextureSource Source = MakeSource(Packed);
	// Tested before the warnings are appended, because the copying overload appends them too.
	if (!Source.IsValid()) { return CreateOrmTexture(static_cast<const FTeskuTexturePixels&>(Packed), Folder, Name, MaxTextureSize, Warnings); }
	Warnings.Append(Packed.Warnings);
	return CreateTextureFromSource(MoveTemp(Source), Folder, Name, ETeskuTextureRole::Orm, MaxTextureSize, Warnings);
}
