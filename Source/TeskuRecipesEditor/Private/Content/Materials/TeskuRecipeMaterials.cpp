// The recipe materials: the debris material, the range materials and their instances.
#include "Content/Materials/TeskuRecipeMaterials.h"

#include "Content/Materials/TeskuRecipeMaterialGraph.h"
#include "Content/TeskuRecipeBuild.h"
#include "Factories/MaterialFactoryNew.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionParticleColor.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"

namespace TeskuRecipeContent
{
	namespace
	{
		// One look of the shared range surface. Key is both the end of the instance's asset name
		// and its key in Build.MaterialInstances, where the mesh rows find it through their
		// MaterialKey: "Stone" makes MI_Tesku_Stone, which the Floor_Stone mesh shows. The other
		// three fields override the parent's parameters.
		struct FSurfaceKey
		{
			const TCHAR* Key;
			FLinearColor Colour;
			float Roughness;
			float Metallic;
		};

		// The looks of the floor tiles, blocks and ball, in the order their instances are made.
		const FSurfaceKey SurfaceKeys[] = {
			{TEXT("Stone"), FLinearColor(0.32f, 0.31f, 0.29f, 1.0f), 0.85f, 0.0f},
			{TEXT("Wood"), FLinearColor(0.33f, 0.18f, 0.08f, 1.0f), 0.6f, 0.0f},
			{TEXT("Metal"), FLinearColor(0.55f, 0.56f, 0.58f, 1.0f), 0.35f, 1.0f},
			{TEXT("Fabric"), FLinearColor(0.08f, 0.10f, 0.22f, 1.0f), 1.0f, 0.0f},
			{TEXT("Organic"), FLinearColor(0.09f, 0.22f, 0.05f, 1.0f), 0.95f, 0.0f},
			{TEXT("Oak"), FLinearColor(0.45f, 0.27f, 0.12f, 1.0f), 0.55f, 0.0f},
			{TEXT("Steel"), FLinearColor(0.62f, 0.63f, 0.65f, 1.0f), 0.45f, 1.0f},
			{TEXT("Rubber"), FLinearColor(0.55f, 0.16f, 0.03f, 1.0f), 0.7f, 0.0f},
		};

		// Serves the instances that keep all their parent's values, so nothing has to be set
		// between creation and registration. A null Parent comes back as null from
		// MakeMaterialInstance and nothing is registered.
		UMaterialInstanceConstant* MakeRegisteredInstance(const FString& AssetName, UMaterialInterface* Parent, FTeskuRecipeBuild& Build)
		{
			UMaterialInstanceConstant* Instance = MakeMaterialInstance(RecipeFolder(TEXT("Materials")), AssetName, Parent, Build);
			if (!Instance) { return nullptr; }
			Instance->PostEditChange();
			RegisterNewAsset(Build, Instance);
			return Instance;
		}

		void MakeDebrisMaterial(FTeskuRecipeBuild& Build)
		{
			UMaterial* Material = MakeRecipeMaterial(TEXT("M_Tesku_Debris"), Build);
			// Stored before the null check, so a failed creation leaves null in the build.
			// MakeDebrisContent passes that on, and the debris meshes then keep the material of
			// the basic shape they copy.
			Build.DebrisMaterial = Material;
			if (!Material) { return; }
			bool bNeedsRecompile = false;
			// Usage flags choose which shader variants are compiled, so both are set before
			// FinishMaterial. Without them Niagara sprite and mesh renderers would fall back to
			// the engine's default material.
			UMaterialEditingLibrary::SetMaterialUsage(Material, MATUSAGE_NiagaraSprites, bNeedsRecompile);
			UMaterialEditingLibrary::SetMaterialUsage(Material, MATUSAGE_NiagaraMeshParticles, bNeedsRecompile);
			// The debris takes the colour its effect gives each particle.
			if (UMaterialExpression* Particle = UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionParticleColor::StaticClass(), -500, -200))
			{
				UMaterialEditingLibrary::ConnectMaterialProperty(Particle, TEXT(""), MP_BaseColor);
			}
			AddScalarParameter(Material, TEXT("Roughness"), 0.45f, -400, 100, MP_Roughness);
			AddScalarParameter(Material, TEXT("Specular"), 0.6f, -400, 200, MP_Specular);
			FinishMaterial(Material, Build);
		}
	}

	UMaterial* MakeRecipeMaterial(const FString& AssetName, FTeskuRecipeBuild& Build)
	{
		UPackage* Package = PrepareRecipePackage(RecipeFolder(TEXT("Materials")), AssetName);
		if (!Package) { return nullptr; }
		// The factory is only a tool for this one call, so it lives in the transient package and
		// is not saved with the material's package.
		UMaterialFactoryNew* Factory = NewObject<UMaterialFactoryNew>(GetTransientPackage());
		// The object carries the same name as its asset, and RF_Standalone keeps it from being
		// garbage collected while nothing refers to it yet.
		UObject* Made = Factory->FactoryCreateNew(UMaterial::StaticClass(), Package, FName(*AssetName), RF_Public | RF_Standalone | RF_Transactional, nullptr,
			nullptr);
		return Cast<UMaterial>(Made);
	}

	// The parameter names given here are a contract with MakeRangeMaterials, which overrides
	// "Colour", "Roughness" and "Metallic" by name; renaming one on a single side would leave the
	// instances showing the parent's default. Opacity is read only when bTranslucent is set.
	UMaterial* MakeSurfaceMaterial(const FString& AssetName, bool bTranslucent, const FLinearColor& Colour, float Roughness, float Opacity,
		FTeskuRecipeBuild& Build)
	{
		UMaterial* Material = MakeRecipeMaterial(AssetName, Build);
		if (!Material) { return nullptr; }
		bool bNeedsRecompile = false;
		// Lets the material be drawn on geometry collections; like the blend mode below, it has to
		// be set before the compile in FinishMaterial.
		UMaterialEditingLibrary::SetMaterialUsage(Material, MATUSAGE_GeometryCollections, bNeedsRecompile);
		if (bTranslucent)
		{
			Material->BlendMode = BLEND_Translucent;
			// Surface lighting evaluates the light per pixel, which gives the translucent material
			// proper specular highlights.
			Material->TranslucencyLightingMode = TLM_Surface;
			AddScalarParameter(Material, TEXT("Opacity"), Opacity, -400, 300, MP_Opacity);
			AddScalarParameter(Material, TEXT("Specular"), 0.8f, -400, 400, MP_Specular);
		}
		AddVectorParameter(Material, TEXT("Colour"), Colour, -400, -200, MP_BaseColor);
		AddScalarParameter(Material, TEXT("Roughness"), Roughness, -400, 100, MP_Roughness);
		// The parent itself is non-metallic; the parameter exists so that the Metal and Steel
		// instances can raise it to 1.
		AddScalarParameter(Material, TEXT("Metallic"), 0.0f, -400, 200, MP_Metallic);
		FinishMaterial(Material, Build);
		return Material;
	}

	UMaterialInstanceConstant* MakeMaterialInstance(const FString& Folder, const FString& AssetName, UMaterialInterface* Parent, FTeskuRecipeBuild& Build)
	{
		if (!Parent) { return nullptr; }
		UPackage* Package = PrepareRecipePackage(Folder, AssetName);
		if (!Package) { return nullptr; }
		UMaterialInstanceConstant* Instance =
			NewObject<UMaterialInstanceConstant>(Package, FName(*AssetName), RF_Public | RF_Standalone | RF_Transactional);
		if (!Instance) { return nullptr; }
		// The parent must be set before the caller overrides values, since the overrides refer to
		// the parameters the parent defines.
		Instance->SetParentEditorOnly(Parent, true);
		return Instance;
	}

	void MakeDebrisContent(FTeskuRecipeBuild& Build)
	{
		// The material comes first because each debris mesh below takes Build.DebrisMaterial for
		// its slot.
		MakeDebrisMaterial(Build);
		struct FDebris
		{
			const TCHAR* Name;
			const TCHAR* Shape;
			// A factor on the basic shape, which measures 100 cm along each axis, so the
			// splinter's 0.07, 0.012 and 0.01 give 7 by 1.2 by 1 cm.
			FVector Scale;
		};
		// Splinters of wood, shards of glass, chunks of stone: a few centimetres each.
		const FDebris Debris[] = {
			{TEXT("Splinter"), TEXT("Cube"), FVector(0.07, 0.012, 0.01)},
			{TEXT("Shard"), TEXT("Cone"), FVector(0.035, 0.03, 0.004)},
			{TEXT("Chunk"), TEXT("Cube"), FVector(0.03, 0.025, 0.02)},
		};
		for (const FDebris& Piece : Debris)
		{
			Build.DebrisMeshes.Add(Piece.Name, MakeDebrisMesh(Piece.Name, Piece.Shape, Piece.Scale, Build.DebrisMaterial, Build));
		}
	}

	// Has to run before MakeRecipeMeshes, which looks its slot materials up in
	// Build.MaterialInstances. Water and glass get a material of their own because they are
	// translucent, while the eight opaque looks share one parent and differ only in parameter
	// values.
	void MakeRangeMaterials(FTeskuRecipeBuild& Build)
	{
		// The grey and the roughness of 0.8 are only defaults, as each instance in the loop
		// overrides them; the opacity of 1 is not used by an opaque material.
		UMaterial* Range = MakeSurfaceMaterial(TEXT("M_Tesku_RangeSurface"), false, FLinearColor(0.3f, 0.3f, 0.3f, 1.0f), 0.8f, 1.0f, Build);
		UMaterial* Water = MakeSurfaceMaterial(TEXT("M_Tesku_Water"), true, FLinearColor(0.03f, 0.16f, 0.24f, 1.0f), 0.04f, 0.55f, Build);
		UMaterial* Glass = MakeSurfaceMaterial(TEXT("M_Tesku_Glass"), true, FLinearColor(0.3f, 0.55f, 0.5f, 1.0f), 0.03f, 0.5f, Build);
		Build.MaterialInstances.Add(TEXT("Water"), MakeRegisteredInstance(TEXT("MI_Tesku_Water"), Water, Build));
		Build.MaterialInstances.Add(TEXT("Glass"), MakeRegisteredInstance(TEXT("MI_Tesku_Glass"), Glass, Build));
		for (const FSurfaceKey& Key : SurfaceKeys)
		{
			// MakeRegisteredInstance is not used here because the overrides must be in place
			// before the edit notification and the registration.
			UMaterialInstanceConstant* Instance = MakeMaterialInstance(RecipeFolder(TEXT("Materials")), FString(TEXT("MI_Tesku_")) + Key.Key, Range, Build);
			if (Instance)
			{
				Instance->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Colour")), Key.Colour);
				Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Roughness")), Key.Roughness);
				Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Metallic")), Key.Metallic);
				Instance->PostEditChange();
				RegisterNewAsset(Build, Instance);
			}
			// A failed instance is entered as null, which a lookup returns just as it does for a
			// missing key.
			Build.MaterialInstances.Add(Key.Key, Instance);
		}
	}
}
