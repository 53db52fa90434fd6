// Stand-in helper: what the engine's mesh importers (the USD importer, Interchange) share here:
// the static mesh made from a file's description or re-imported into, the material instance of
// each of its surfaces, and the textures those read. Everything goes in the folder of the mesh's
// package; an asset of the same name and class that is already there is imported into, so what
// uses it keeps it.
#pragma once

#include "CoreMinimal.h"
#include "Factories/ImportAssetTarget.h"
#include "Templates/Function.h"
#include "UObject/ObjectMacros.h"

struct FMeshDescription;
class UMaterial;
class UMaterialInstanceConstant;
class UMaterialInterface;
class UPackage;
class UStaticMesh;
class UTexture;
class UTexture2D;

namespace UE::MeshImport
{
	/** The parameters of the importers' parent surface material. */
	namespace SurfaceParameter
	{
		inline const TCHAR* const BaseColor = TEXT("BaseColor");
		inline const TCHAR* const Metallic = TEXT("Metallic");
		inline const TCHAR* const Roughness = TEXT("Roughness");
		inline const TCHAR* const Opacity = TEXT("Opacity");
		inline const TCHAR* const EmissiveColor = TEXT("EmissiveColor");
		inline const TCHAR* const BaseColorMap = TEXT("BaseColorMap");
		inline const TCHAR* const NormalMap = TEXT("NormalMap");
		/** Metallic is read from the map's blue channel, roughness from its green one (a glTF metallic-roughness image). */
		inline const TCHAR* const MetallicMap = TEXT("MetallicMap");
		inline const TCHAR* const RoughnessMap = TEXT("RoughnessMap");
		inline const TCHAR* const OcclusionMap = TEXT("OcclusionMap");
		inline const TCHAR* const EmissiveMap = TEXT("EmissiveMap");
	}
	/** The static switch that makes the material read a map: "Use" and the map's parameter ("UseNormalMap"). */
	UNREALED_API FString UseSwitchName(const TCHAR* MapParameter);

	/** How a texture is read: colour (sRGB), a normal map, or linear data (masks). */
	enum class ETextureUse : uint8
	{
		Color,
		Normal,
		Linear,
	};

	/** What a file says of one surface: its factors and the maps it names (null where it has none). */
	struct FImportedSurface
	{
		FLinearColor BaseColor = FLinearColor::White;
		float Metallic = 0.0f;
		float Roughness = 0.5f;
		float Opacity = 1.0f;
		FLinearColor EmissiveColor = FLinearColor::Black;
		UTexture* BaseColorMap = nullptr;
		UTexture* NormalMap = nullptr;
		UTexture* MetallicMap = nullptr;
		UTexture* RoughnessMap = nullptr;
		UTexture* OcclusionMap = nullptr;
		UTexture* EmissiveMap = nullptr;
	};

	/** One material slot of an imported mesh: the file's name for it and the material made for it. */
	struct FImportedMeshSlot
	{
		FName Name;
		UMaterialInterface* Material = nullptr;
	};

	/**
	 * Fills the package with the importers' parent material Name: a lit surface whose inputs are the
	 * SurfaceParameter factors, each multiplied by its map where the instance switches that on.
	 */
	UNREALED_API void BuildSurfaceParentMaterial(UPackage& Package, const TCHAR* Name);

	/** Why a model file is not read before anything is: it cannot be sized, it is empty, or it is larger than MaxBytes; empty when it may be read. */
	UNREALED_API FString CheckModelFile(const FString& Filename, int64 MaxBytes);

	/** The names made unique in order ("Wood", "Wood_2"); empty names become "Material". */
	UNREALED_API TArray<FName> UniqueSlotNames(const TArray<FString>& Names);

	/** The assets of one import: made in the mesh's folder, each texture once. */
	class UNREALED_API FMeshImportAssets
	{
	public:
		/** The assets go beside InParent (a package of the destination folder). */
		explicit FMeshImportAssets(const UObject* InParent);

		const FString& GetFolder() const { return Folder; }

		/**
		 * The texture "T_<Name>" from the bytes ReadBytes gives (false and a reason when it cannot),
		 * read once per Key in this import. Null, with a warning, when the bytes are not an image.
		 */
		UTexture2D* Texture(const FString& Key, const FString& Name, ETextureUse Use, TFunctionRef<bool(TArray<uint8>&, FString&)> ReadBytes);
		/** The material instance "MI_<Name>" of Parent with the surface's values; null, with a warning, when it cannot be made. */
		UMaterialInstanceConstant* SurfaceMaterial(const FString& Name, UMaterialInterface* Parent, const FImportedSurface& Surface);
		/**
		 * The mesh InName in InParent from the description: made, or the one there re-imported (its
		 * object kept, so what shows it shows the new geometry). A slot whose name it had before keeps
		 * the material it had; the others get their import material. Built; collision is the caller's.
		 */
		UStaticMesh* StaticMesh(UObject* InParent, FName InName, EObjectFlags Flags, FMeshDescription&& Description, const TArray<FImportedMeshSlot>& Slots,
			const FString& SourceFile);

		/** The textures and material instances made or imported into, in order. */
		const TArray<UObject*>& GetAssets() const { return Assets; }
		const TArray<FString>& GetWarnings() const { return Warnings; }

	private:
		void Warn(const FString& Warning);
		/** Where an asset of the name goes, never one this import already gave something else. */
		UE::AssetTools::FImportAssetTarget Place(const FString& Name, UClass* Class);

		FString Folder;
		TSet<FString> UsedNames;
		TMap<FString, UTexture2D*> TexturesByKey;
		TArray<UObject*> Assets;
		TArray<FString> Warnings;
	};
}
