// The texture factory: image files become texture assets with their pixels as the source.
#include "Factories/TextureFactory.h"

#include "EditorFramework/AssetImportData.h"
#include "Engine/Texture2D.h"
#include "HAL/FileManager.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Templates/Casts.h"
#include "UObject/PropertyTable.h"

DEFINE_LOG_CATEGORY_STATIC(LogTextureFactory, Log, All);

IMPLEMENT_CLASS(UTextureFactory,
	Class.Property(TEXT("CompressionSettings"), &ThisClass::CompressionSettings);
	Class.Property(TEXT("LODGroup"), &ThisClass::LODGroup);
	Class.Property(TEXT("MipGenSettings"), &ThisClass::MipGenSettings);
	Class.Property(TEXT("bFlipNormalMapGreenChannel"), &ThisClass::bFlipNormalMapGreenChannel);
	Class.Property(TEXT("NoCompression"), &ThisClass::NoCompression);
	Class.Property(TEXT("NoAlpha"), &ThisClass::NoAlpha);
)

namespace Tesku::Private::TextureFactory
{
	// Called by both constructors so that they cannot drift apart. The factory only imports files;
	// bCreateNew is off because there is no texture to make without one.
	void Describe(UTextureFactory& Factory)
	{
		Factory.SupportedClass = UTexture2D::StaticClass();
		Factory.bCreateNew = false;
		Factory.bEditorImport = true;
		Factory.Formats = {TEXT("png;Texture"), TEXT("jpg;Texture"), TEXT("jpeg;Texture"), TEXT("tga;Texture"), TEXT("webp;Texture")};
	}

	/** Names that say "normal map", as the engine's import guesses: ending in _N, _Nrm, _Normal or _NormalMap. */
	bool IsNormalMapName(const FString& Name)
	{
		// Only the end of the name counts, in any letter case: "Rock_n" and "Rock_Normal" match,
		// "Rock_Normals" does not. "_NormalMap" needs its own entry because such a name does not
		// end in "_Normal".
		for (const TCHAR* Suffix : {TEXT("_N"), TEXT("_Nrm"), TEXT("_Normal"), TEXT("_NormalMap")})
		{
			if (Name.EndsWith(Suffix, ESearchCase::IgnoreCase)) { return true; }
		}
		return false;
	}
}

UTextureFactory::UTextureFactory()
{
	Tesku::Private::TextureFactory::Describe(*this);
}

UTextureFactory::UTextureFactory(const FObjectInitializer& ObjectInitializer) : UFactory(ObjectInitializer)
{
	Tesku::Private::TextureFactory::Describe(*this);
}

// Checks and reads the file, then leaves decoding and asset creation to FactoryCreateBinary.
// Failures return null with the reason in LastError and do not count as a cancelled operation.
UObject* UTextureFactory::FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR*,
	FFeedbackContext*, bool& bOutOperationCanceled)
{
	bOutOperationCanceled = false;
	LastError.Reset();
	const int64 Size = IFileManager::Get().FileSize(*Filename);
	// A negative size is how the file manager reports a file it cannot find.
	if (Size < 0)
	{
		LastError = FString::Printf(TEXT("%s cannot be read."), *Filename);
		UE_LOG(LogTextureFactory, Error, TEXT("%s"), *LastError);
		return nullptr;
	}
	// Tested before loading so that an oversized file never takes up memory. The limit itself is
	// allowed: 512 * 1024 * 1024 = 536870912 bytes pass, one byte more is refused.
	if (Size > MaxImportFileBytes)
	{
		LastError = FString::Printf(TEXT("%s is %lld bytes; images over %lld bytes are not imported."), *Filename, (long long)Size, (long long)MaxImportFileBytes);
		UE_LOG(LogTextureFactory, Error, TEXT("%s"), *LastError);
		return nullptr;
	}
	TArray<uint8> Bytes;
	// Reading can still fail after the size was found, for example when the file is locked or has
	// been removed in between.
	if (!FFileHelper::LoadFileToArray(Bytes, *Filename))
	{
		LastError = FString::Printf(TEXT("%s cannot be read."), *Filename);
		UE_LOG(LogTextureFactory, Error, TEXT("%s"), *LastError);
		return nullptr;
	}
	return FactoryCreateBinary(InClass, InParent, InName, Flags, Bytes, Filename);
}

UObject* UTextureFactory::FactoryCreateBinary(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const TArray<uint8>& Bytes,
	const FString& SourceFilename)
{
	// Needed here as well as in FactoryCreateFile, because this method is public and a direct call
	// must not keep an earlier error.
	LastError.Reset();
	IImageWrapperModule& Wrappers = FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper")));
	// The format comes from the bytes and not from the file extension, so a PNG saved with a .jpg
	// name is decoded as PNG.
	const EImageFormat Format = Wrappers.DetectImageFormat(Bytes.GetData(), Bytes.Num());
	const TSharedPtr<IImageWrapper> Wrapper = Wrappers.CreateImageWrapper(Format);
	FImage Image;
	// The order matters: the wrapper must exist before it is used, and it needs the compressed
	// bytes before it can give raw pixels. The first step that fails skips the rest.
	if (!Wrapper || !Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num()) || !Wrapper->GetRaw(Image))
	{
		const FString Reason = Wrapper ? Wrapper->GetLastError() : FString(TEXT("not an image format that can be imported"));
		// Bytes may come without a file name; the message then names the asset instead.
		LastError = FString::Printf(TEXT("%s cannot be imported: %s"), SourceFilename.IsEmpty() ? *InName.ToString() : *SourceFilename, *Reason);
		UE_LOG(LogTextureFactory, Error, TEXT("%s"), *LastError);
		return nullptr;
	}
	// Formats a texture source cannot hold go to the nearest one that keeps the precision.
	if (Image.Format == ERawImageFormat::R16F || Image.Format == ERawImageFormat::R32F) { Image.ChangeFormat(ERawImageFormat::RGBA32F, EGammaSpace::Linear); }

	UClass* Class = InClass && InClass->IsChildOf(UTexture2D::StaticClass()) ? InClass : UTexture2D::StaticClass();
	// Single-channel float images count as HDR too, because the step above has already turned them
	// into RGBA32F.
	const bool bHdr = Image.Format == ERawImageFormat::RGBA16F || Image.Format == ERawImageFormat::RGBA32F || Image.Format == ERawImageFormat::BGRE8;
	// An object of this name in the same parent means a re-import. This branch returns before the
	// factory settings and the normal-map name test are reached.
	if (UTexture2D* Existing = FindObject<UTexture2D>(InParent, *InName.ToString()))
	{
		// A re-import keeps the texture and its settings; only the pixels are the file's.
		FTextureSource Previous = Existing->Source;
		// Has to come before the source changes, so that undo records the old state.
		Existing->Modify();
		Existing->Source.Init(MoveTemp(Image));
		if (!Existing->Source.IsValid())
		{
			// Puts the old pixels back, so a failed re-import leaves the texture with the source
			// it had.
			Existing->Source = MoveTemp(Previous);
			LastError = FString::Printf(TEXT("%s cannot be imported: its pixels do not fit a texture."), *InName.ToString());
			return nullptr;
		}
		if (Existing->AssetImportData && !SourceFilename.IsEmpty()) { Existing->AssetImportData->Update(FPaths::ConvertRelativePathToFull(SourceFilename)); }
		Existing->UpdateResource();
		Existing->MarkPackageDirty();
		return Existing;
	}
	UTexture2D* Texture = NewObject<UTexture2D>(InParent, Class, InName, Flags);
	if (!Texture) { return nullptr; }
	Texture->Source.Init(MoveTemp(Image));
	if (!Texture->Source.IsValid())
	{
		LastError = FString::Printf(TEXT("%s cannot be imported: its pixels do not fit a texture."), *InName.ToString());
		// The object already exists under its parent at this point; marking it as garbage keeps a
		// texture without pixels from being taken for a result.
		Texture->MarkAsGarbage();
		return nullptr;
	}

	// HDR pixels replace only the default setting. An explicit choice on the factory stays:
	// TC_Default becomes TC_HDR for an HDR image, any other value is kept.
	Texture->CompressionSettings = bHdr && CompressionSettings == TC_Default ? TC_HDR : CompressionSettings;
	Texture->LODGroup = LODGroup;
	Texture->MipGenSettings = MipGenSettings;
	Texture->SRGB = !bHdr && Image.GammaSpace != EGammaSpace::Linear;
	Texture->CompressionNoAlpha = NoAlpha;
	// Looks at the factory's setting and not at the texture's, so an explicit compression choice
	// switches the normal-map treatment off, whatever the name.
	if (Tesku::Private::TextureFactory::IsNormalMapName(InName.ToString()) && CompressionSettings == TC_Default)
	{
		Texture->CompressionSettings = TC_Normalmap;
		Texture->SRGB = false;
		Texture->LODGroup = TEXTUREGROUP_WorldNormalMap;
		Texture->bFlipGreenChannel = bFlipNormalMapGreenChannel;
	}
	// The import path is stored only once the pixels were accepted, and left alone when the bytes
	// came without a file name.
	if (Texture->AssetImportData && !SourceFilename.IsEmpty()) { Texture->AssetImportData->Update(FPaths::ConvertRelativePathToFull(SourceFilename)); }
	// Builds the resource from the source and the settings, so it follows all the assignments
	// above.
	Texture->UpdateResource();
	Texture->MarkPackageDirty();
	return Texture;
}
