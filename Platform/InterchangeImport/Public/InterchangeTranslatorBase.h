// UInterchangeTranslatorBase: the engine's Interchange import of one file format. Here each
// translator is also the factory the automated import picks for the file: it reads the file,
// refusing one that is empty, over the size limit or not of its extension's format, and makes a
// Static Mesh named after the file of every mesh the file places (its nodes' transforms, unit and
// axes taken into the engine's centimetres, Z up), one slot per material, named after it, with a
// material instance of Interchange's surface material whose base colour, normal, metallic,
// roughness, occlusion and emissive maps are the file's images, imported beside the mesh; simple
// collision is one 18-sided convex around it. A file it refuses imports nothing; the log says why.
#pragma once

#include "CoreMinimal.h"
#include "Factories/Factory.h"

UCLASS(Abstract)
class INTERCHANGEIMPORT_API UInterchangeTranslatorBase : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UInterchangeTranslatorBase, UFactory, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/InterchangeImport"), INTERCHANGEIMPORT_API)

public:
	UInterchangeTranslatorBase();
	explicit UInterchangeTranslatorBase(const FObjectInitializer& ObjectInitializer);

	UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled) override;

	/** The extensions and descriptions of the files it reads ("fbx;FBX"). */
	virtual TArray<FString> GetSupportedFormats() const { return Formats; }

	/** A model file larger than this is refused unread. */
	static constexpr int64 MaxImportFileBytes = 1024ll * 1024 * 1024;
	/** The parent of the material instances it makes. */
	static constexpr const TCHAR* SurfaceMaterial = TEXT("/Interchange/Materials/PBRSurfaceMaterial.PBRSurfaceMaterial");

protected:
	/** True when the file's first bytes are of the format; else the reason. */
	virtual bool CheckSignature(const TArray<uint8>& Bytes, FString& OutReason) const { return true; }
	/** Which of the reader's formats the file is read as. */
	virtual uint8 GetSceneFormat() const = 0;
};
