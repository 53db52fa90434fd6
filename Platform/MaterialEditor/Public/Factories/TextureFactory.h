// UTextureFactory: imports PNG, JPEG, TGA and WebP files as UTexture2D assets: the decoded pixels
// become the texture's source; files named as normal maps get normal-map settings.
#pragma once

#include "CoreMinimal.h"
#include "Engine/TextureDefines.h"
#include "Factories/Factory.h"

UCLASS()
class MATERIALEDITOR_API UTextureFactory : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UTextureFactory, UFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEd"), MATERIALEDITOR_API)

public:
	UTextureFactory();
	explicit UTextureFactory(const FObjectInitializer& ObjectInitializer);

	UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled) override;
	/** The texture from encoded image bytes (the file's contents); null, with the reason in GetLastError, when they do not decode. */
	UObject* FactoryCreateBinary(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const TArray<uint8>& Bytes, const FString& SourceFilename);
	const FString& GetLastError() const { return LastError; }

	/** A file larger than this is refused unread. */
	static constexpr int64 MaxImportFileBytes = 512ll * 1024 * 1024;

	/** The settings new textures get; a file named like a normal map ("_N", "_Normal") gets normal-map settings instead. */
	TextureCompressionSettings CompressionSettings = TC_Default;
	TextureGroup LODGroup = TEXTUREGROUP_World;
	TextureMipGenSettings MipGenSettings = TMGS_FromTextureGroup;
	bool bFlipNormalMapGreenChannel = false;
	bool NoCompression = false;
	bool NoAlpha = false;

private:
	FString LastError;
};
