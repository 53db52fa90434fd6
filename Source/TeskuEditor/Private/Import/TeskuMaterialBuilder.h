// FTeskuMaterialBuilder: the material side of an import: the plug-in's master materials and their
// default textures, built from code and rebuilt in place when outdated; the record kept on the
// material instances the plug-in builds; and the specular level of an index of refraction. Game
// thread.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Templates/ValueOrError.h"
#include "TeskuError.h"
#include "TeskuMaterialRecord.h"
#include "TeskuParentKind.h"
#include "TeskuTextureRole.h"

struct FTeskuMaterialParameterNames;

class UEditorAssetSubsystem;
class UMaterial;
class UMaterialInstanceConstant;
class UMaterialInterface;
class UObject;
class UTexture;
class UTexture2D;

class FTeskuMaterialBuilder
{
public:
	/** The plug-in's content folder of masters and their default textures. */
	static const TCHAR* const MastersFolder;
	static const TCHAR* const BaseMasterName;
	static const TCHAR* const DisplacedMasterName;

	/**
	 * The current master of the kind: made when missing, rebuilt as the same object when it lacks
	 * the Nanite usage, the "UseSpecularMap" switch or (displaced) the "Height" texture and
	 * tessellation; saved with the default textures made for it. Null when it cannot be made.
	 */
	static UMaterial* EnsureMasterMaterial(TArray<FString>& Warnings, bool bDisplaced);
	static UMaterial* EnsureBaseMasterMaterial(TArray<FString>& Warnings) { return EnsureMasterMaterial(Warnings, false); }
	static UMaterial* EnsureDisplacedMasterMaterial(TArray<FString>& Warnings) { return EnsureMasterMaterial(Warnings, true); }

	/** The one-pixel default texture of the name in the masters' folder: found, loaded or made (and then listed in CreatedAssets). */
	static UTexture2D* EnsureDefaultTexture(UEditorAssetSubsystem* AssetSubsystem, const FString& Name, uint8 Blue, uint8 Green, uint8 Red,
		ETeskuTextureRole Role, TArray<UObject*>& CreatedAssets, TArray<FString>& Warnings);

	/**
	 * The material instance Folder/Name of one mesh slot: made from Parent, or updated in place.
	 * Textures, tint, scalars and switches go to the parameters the project's names give (a None
	 * name is left out). A parent, scalar or tint changed by hand since the last build is kept,
	 * with a warning; textures the last build set and this one does not are removed. Null (with a
	 * warning) without a parent or when the instance cannot be made.
	 */
	static UMaterialInstanceConstant* BuildSlotMaterialInstance(const FString& Folder, const FString& Name, UMaterialInterface* Parent,
		UTexture* BaseColor, UTexture* Orm, UTexture* Metallic, UTexture* Roughness, UTexture* Normal, float Specular, const FLinearColor& Tint,
		TArray<FString>& Warnings, float MetallicScale = 1.0f, float RoughnessScale = 1.0f, bool bSpecularInOrmAlpha = false, UTexture* Height = nullptr,
		float DisplacementMagnitude = 0.0f, float DisplacementCentre = 0.5f);

	/** The parent the project's settings name for the kind, when it loads as a material; OutPath gets the setting's text either way. */
	static UMaterialInterface* LoadConfiguredParent(ETeskuParentKind Kind, FString* OutPath = nullptr);
	/** The project's parent of the kind, else (with a warning when a set one does not load) the plug-in's master. */
	static UMaterialInterface* ResolveParentMaterial(ETeskuParentKind Kind, TArray<FString>& Warnings);
	/** "Name (type)" for each parameter the project's names ask for that the parent lacks, in role order; "Height" only for displaced use. */
	static TArray<FString> ListMissingParameters(UMaterialInterface* Parent, bool bDisplacedUse);
	/** The report of the three parents: "parents" (kind, tesku, path, loads, missing), "ok", "message". */
	static TSharedRef<FJsonObject> DescribeParentMaterials();
	/**
	 * Copies both masters into Folder (default <ContentRoot>/Materials) as M_<Prefix>_Base and
	 * M_<Prefix>_Base_Displaced (default prefix "Studio"), saves them and makes them the project's
	 * parents: "base", "displaced", "folder", "message".
	 */
	static TValueOrError<TSharedRef<FJsonObject>, FTeskuError> CopyMastersIntoProject(const FString& Folder, const FString& Prefix);
	/** True for objects under /Tesku/Materials/. */
	static bool IsPluginMaster(const UObject* Object);
	/** The project's parameter names, read live. */
	static const FTeskuMaterialParameterNames& GetMaterialSettings();

	/** The editor metadata tag the record is kept under. */
	static const TCHAR* const RecordTag;

	/** The instance's record; empty (bFound false) without the editor, without a tag or for a tag that is no JSON object. */
	static FTeskuMaterialRecord ReadMaterialRecord(UObject* Instance);
	/** Replaces the instance's record; nothing without the editor. */
	static void WriteMaterialRecord(UObject* Instance, const FTeskuMaterialRecord& Record);
	/** The record as the tag holds it: one JSON object without whitespace. */
	static FString MaterialRecordToJson(const FTeskuMaterialRecord& Record);
	/** The record of a tag's text; empty for text that is no JSON object. */
	static FTeskuMaterialRecord MaterialRecordFromJson(const FString& Text);

	/** The Specular parameter (0 to 1) of an index of refraction; 0.5 for one that is not above 0 or not finite. */
	static float SpecularFromIor(float Ior);

	/** The editor's asset subsystem, or null when there is no editor. */
	static UEditorAssetSubsystem* FindAssetSubsystem();
};
