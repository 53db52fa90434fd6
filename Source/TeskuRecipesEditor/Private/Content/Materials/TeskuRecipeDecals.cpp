// The recipe decals: decal textures imported from the source folder, the decal material and the
// rows' decal instances.
#include "Content/Materials/TeskuRecipeMaterials.h"

#include "Content/Materials/TeskuRecipeMaterialGraph.h"
#include "Content/TeskuRecipeBuild.h"
#include "Engine/Texture2D.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"

namespace TeskuRecipeContent
{
	namespace
	{
		// Returns the node unconnected, since the caller decides which material inputs it feeds.
		// Null when the node cannot be made.
		UMaterialExpressionTextureSampleParameter2D* AddTextureParameter(UMaterial* Material, const TCHAR* Name, UTexture2D* Texture,
			EMaterialSamplerType SamplerType, int32 X, int32 Y)
		{
			auto* Sample = Cast<UMaterialExpressionTextureSampleParameter2D>(
				UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionTextureSampleParameter2D::StaticClass(), X, Y));
			if (!Sample) { return nullptr; }
			// Row instances override the texture by this name, so it must match the names
			// MakeRowDecal uses.
			Sample->ParameterName = FName(Name);
			// The sampler type has to suit the texture's compression and sRGB settings, or the
			// material does not compile.
			Sample->SamplerType = SamplerType;
			Sample->Texture = Texture;
			return Sample;
		}

		// Stores the outcome under the manifest's spelling and, when known, the full path. A null
		// is stored as well, so a file that failed is not tried again.
		void Remember(FTeskuRecipeBuild& Build, const FString& RelativeFile, const FString& FullPath, UTexture2D* Texture)
		{
			Build.DecalTextures.Add(RelativeFile, Texture);
			if (!FullPath.IsEmpty()) { Build.DecalTextures.Add(FullPath, Texture); }
		}
	}

	UTexture2D* MakeDecalTexture(FTeskuRecipeBuild& Build, const FString& RelativeFile, bool bNormalMap)
	{
		// An empty name is an ordinary case: a row without a "decal_normal" ends up here.
		if (RelativeFile.IsEmpty()) { return nullptr; }
		// A known null means an earlier attempt failed, and it is returned as it is. The key does
		// not include bNormalMap, so the first request for a file settles how it is imported.
		if (UTexture2D** Known = Build.DecalTextures.Find(RelativeFile)) { return *Known; }
		FString FullPath;
		if (!ResolveSourceFile(Build, RelativeFile, FullPath))
		{
			// There is no full path to remember, so only this spelling is marked as failed.
			Remember(Build, RelativeFile, FString(), nullptr);
			return nullptr;
		}
		// Other spellings of a file already met (./a.png, b/../a.png) meet its import: the lookup keeps
		// full paths beside the manifest's names (a name that is itself a full path names the same file).
		if (UTexture2D** Known = Build.DecalTextures.Find(FullPath))
		{
			// Taken before the map grows: the add may move what Known points at.
			UTexture2D* const Texture = *Known;
			Build.DecalTextures.Add(RelativeFile, Texture);
			return Texture;
		}
		// The prefix is dropped because the asset name brings its own: decal_rust.png gives
		// "rust", then T_Tesku_Decal_rust if the safe name is the same. The replacement works
		// anywhere in the name, so stone_decal_a becomes stone_a.
		const FString BaseName = FPaths::GetBaseFilename(RelativeFile).Replace(TEXT("decal_"), TEXT(""), ESearchCase::IgnoreCase);
		FString SafeName;
		if (!SafeManifestName(Build, BaseName, SafeName))
		{
			Remember(Build, RelativeFile, FullPath, nullptr);
			return nullptr;
		}
		const FString AssetName = FString(TEXT("T_Tesku_Decal_")) + SafeName;
		// Another file of the same base name would replace the texture that earlier rows already show.
		for (const TPair<FString, UTexture2D*>& Made : Build.DecalTextures)
		{
			// Names are compared as FName, which ignores case, so Rust and rust clash. Entries
			// that hold null made no asset and are passed over.
			if (Made.Value && Made.Value->GetFName() == FName(*AssetName))
			{
				Build.Warnings.Add(FString::Printf(TEXT("Decal texture %s is already made from another file; %s is skipped."), *AssetName, *RelativeFile));
				Remember(Build, RelativeFile, FullPath, nullptr);
				return nullptr;
			}
		}
		// An import that fails or yields something other than a texture gives null, which is
		// remembered below like any other failure.
		UTexture2D* Texture = Cast<UTexture2D>(ImportSourceFile(Build, FullPath, RecipeFolder(TEXT("Decals")), AssetName));
		if (Texture)
		{
			if (bNormalMap)
			{
				Texture->CompressionSettings = TC_Normalmap;
				// A normal map holds directions, not colours, so a gamma conversion would bend
				// them.
				Texture->SRGB = false;
				Texture->LODGroup = TEXTUREGROUP_WorldNormalMap;
			}
			else
			{
				Texture->SRGB = true;
			}
			// Comes after the settings above so that the texture is rebuilt with them.
			Texture->PostEditChange();
		}
		Remember(Build, RelativeFile, FullPath, Texture);
		return Texture;
	}

	UMaterial* MakeDecalMaterial(UTexture2D* ColourTexture, UTexture2D* NormalTexture, FTeskuRecipeBuild& Build)
	{
		UMaterial* Material = MakeRecipeMaterial(TEXT("M_Tesku_Decal"), Build);
		if (!Material) { return nullptr; }
		Material->MaterialDomain = MD_DeferredDecal;
		Material->BlendMode = BLEND_Translucent;
		if (UMaterialExpression* Decal = AddTextureParameter(Material, TEXT("Decal"), ColourTexture, SAMPLERTYPE_Color, -500, -200))
		{
			UMaterialEditingLibrary::ConnectMaterialProperty(Decal, TEXT("RGB"), MP_BaseColor);
			// The texture's alpha is the decal's shape: where it is 0, the surface underneath
			// shows unchanged.
			UMaterialEditingLibrary::ConnectMaterialProperty(Decal, TEXT("A"), MP_Opacity);
		}
		// The "Normal" parameter exists only when a normal texture is given here, and rows can
		// override it only then.
		if (NormalTexture)
		{
			if (UMaterialExpression* Normal = AddTextureParameter(Material, TEXT("Normal"), NormalTexture, SAMPLERTYPE_Normal, -500, 300))
			{
				UMaterialEditingLibrary::ConnectMaterialProperty(Normal, TEXT("RGB"), MP_Normal);
			}
		}
		// These two defaults equal what MakeRowDecal gives a row that is not metal and names no
		// roughness.
		AddScalarParameter(Material, TEXT("Roughness"), 0.6f, -400, 100, MP_Roughness);
		AddScalarParameter(Material, TEXT("Metallic"), 0.0f, -400, 200, MP_Metallic);
		// Has to follow the last node and connection, so that the finished material includes them
		// all.
		FinishMaterial(Material, Build);
		return Material;
	}

	UMaterial* MakeDefaultDecalMaterial(FTeskuRecipeBuild& Build, const FJsonObject& DefaultRow)
	{
		FString NormalFile;
		DefaultRow.TryGetStringField(TEXT("decal_normal"), NormalFile);
		UTexture2D* Normal = MakeDecalTexture(Build, NormalFile, true);
		UTexture2D* Colour = MakeDecalTexture(Build, DefaultRow.GetStringField(TEXT("decal")), false);
		// MakeRowDecal uses this as the parent of its instances, so this method must run before
		// the first row decal is made.
		Build.DecalMaterial = MakeDecalMaterial(Colour, Normal, Build);
		return Build.DecalMaterial;
	}

	UMaterialInstanceConstant* MakeRowDecal(FTeskuRecipeBuild& Build, const FJsonObject& Row, const FString& RowName)
	{
		UTexture2D* Colour = MakeDecalTexture(Build, Row.GetStringField(TEXT("decal")), false);
		// The colour texture is required, so a row without a usable one gets no instance; the
		// normal map further down is optional.
		if (!Colour) { return nullptr; }
		FString SafeName;
		if (!SafeManifestName(Build, RowName, SafeName)) { return nullptr; }
		UMaterialInstanceConstant* Instance =
			MakeMaterialInstance(RecipeFolder(TEXT("Decals")), FString(TEXT("MI_Tesku_Decal_")) + SafeName, Build.DecalMaterial, Build);
		if (!Instance) { return nullptr; }
		Instance->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Decal")), Colour);
		FString NormalFile;
		if (Row.TryGetStringField(TEXT("decal_normal"), NormalFile) && !NormalFile.IsEmpty())
		{
			// When the import fails, the instance keeps the parent's normal map.
			if (UTexture2D* Normal = MakeDecalTexture(Build, NormalFile, true))
			{
				Instance->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Normal")), Normal);
			}
		}
		FString Name;
		Row.TryGetStringField(TEXT("name"), Name);
		// The row's "name" field decides this, not RowName, which only names the asset. Case is
		// ignored, so "metal" counts too.
		const bool bMetal = Name.Equals(TEXT("Metal"), ESearchCase::IgnoreCase);
		double Roughness = 0.6;
		// Leaves 0.6 in place when the row has no such number.
		Row.TryGetNumberField(TEXT("decal_roughness"), Roughness);
		Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Metallic")), bMetal ? 0.6f : 0.0f);
		Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Roughness")), (float)Roughness);
		// Sent once all overrides are set, so the instance updates with the complete set before it
		// is registered.
		Instance->PostEditChange();
		RegisterNewAsset(Build, Instance);
		return Instance;
	}
}
