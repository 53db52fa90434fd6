/*
 * Compares an imported mesh with the record stored on it and turns the findings into coded errors
 * and warnings. CheckMesh reads the record first, then collision, physical material, UVs, instance
 * textures and bounds, and appends an issue through Add for each check that fails. One failed
 * check does not stop the next, so a mesh can give several issues, in the order of the code.
 * ToJson gives a single issue its reply form.
 */
#include "Validation/TeskuAssetValidation.h"

#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "Engine/Texture.h"
#include "Materials/MaterialInstance.h"
#include "MeshDescription.h"
#include "PhysicsEngine/BodySetup.h"
#include "StaticMeshAttributes.h"
#include "TeskuAssetUserData.h"

TSharedRef<FJsonObject> FTeskuAssetIssue::ToJson() const
{
	TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("code"), Code);
	Json->SetStringField(TEXT("severity"), IsError() ? TEXT("error") : TEXT("warning"));
	Json->SetStringField(TEXT("message"), Message);
	return Json;
}

namespace Tesku::Private::TeskuAssetValidation
{
	void Add(TArray<FTeskuAssetIssue>& Issues, const TCHAR* Code, bool bError, const FString& Message)
	{
		FTeskuAssetIssue Issue;
		Issue.Code = Code;
		Issue.Severity = bError ? 1 : 0;
		Issue.Message = Message;
		Issues.Add(MoveTemp(Issue));
	}

	int32 UvChannels(const UStaticMesh& Mesh)
	{
		// The mesh description of LOD 0 decides when there is one, even if it has zero channels;
		// the mesh's own count is asked only when no description can be had.
		if (Mesh.IsMeshDescriptionValid(0))
		{
			if (const FMeshDescription* Description = Mesh.GetMeshDescription(0))
			{
				return FStaticMeshConstAttributes(*Description).GetVertexInstanceUVs().GetNumChannels();
			}
		}
		return Mesh.GetNumUVChannels(0);
	}

	/** The textures of the slots' instances and their instance parents, each once, in slot order. */
	TArray<const UTexture*> InstanceTextures(const UStaticMesh& Mesh)
	{
		TArray<const UTexture*> Textures;
		for (const FStaticMaterial& Slot : Mesh.GetStaticMaterials())
		{
			// Climbs from the slot's instance through its parents and stops at the first that is
			// not an instance, normally the base material, whose own textures are left out. An
			// empty slot ends the loop at once.
			for (const UMaterialInstance* Instance = Cast<UMaterialInstance>(Slot.MaterialInterface); Instance;
				 Instance = Cast<UMaterialInstance>(Instance->GetParent()))
			{
				for (const FTextureParameterValue& Value : Instance->TextureParameterValues)
				{
					if (Value.ParameterValue) { Textures.AddUnique(Value.ParameterValue); }
				}
			}
		}
		return Textures;
	}

	/** The first pair of sides more than 25 % off: height, then the smaller and the larger footprint side. */
	bool DimensionsDisagree(const FVector& Expected, const FVector& MeshM)
	{
		// Strictly more than a quarter off: for a wanted 2.0 m, 2.5 m still agrees and 2.6 m does
		// not. A wanted side of 0.0001 or less never disagrees, which also keeps the division away
		// from zero.
		const auto Off = [](double Mesh, double Want) { return Want > 0.0001 && FMath::Abs(Mesh - Want) / Want > 0.25; };
		if (Off(MeshM.Z, Expected.Z)) { return true; }
		// Pairing smaller with smaller and larger with larger ignores a quarter turn about the up
		// axis: expected 2 x 1 against a mesh of 1 x 2 compares 1 with 1 and 2 with 2.
		if (Off(FMath::Min(MeshM.X, MeshM.Y), FMath::Min(Expected.X, Expected.Y))) { return true; }
		return Off(FMath::Max(MeshM.X, MeshM.Y), FMath::Max(Expected.X, Expected.Y));
	}
}

TArray<FTeskuAssetIssue> FTeskuAssetValidation::CheckMesh(const UStaticMesh* Mesh)
{
	using namespace Tesku::Private::TeskuAssetValidation;
	TArray<FTeskuAssetIssue> Issues;
	const UTeskuAssetUserData* Record = Mesh ? const_cast<UStaticMesh*>(Mesh)->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
	// An empty list therefore also stands for a mesh that was not checked.
	if (!Record) { return Issues; }
	const UBodySetup* Body = Mesh->GetBodySetup();

	if (!Record->bMinted)
	{
		Add(Issues, TEXT("not_minted"), false,
			TEXT("Not minted: imported from the basic package, so it has no sim-ready information (fetch_sim_info reads it once Tesku mints the asset)."));
	}
	const bool bVisualOnly = Record->SimReadyLevel == ETeskuSimReadyLevel::VisualOnly;
	const bool bNoSimpleShape = !Body || Body->AggGeom.GetElementCount() == 0;
	const bool bComplexAsSimple = Body && Body->GetCollisionTraceFlag() == CTF_UseComplexAsSimple;
	// A missing body setup counts as having no simple shape. Complex-as-simple excuses that only
	// at the CollidersOnly level; VisualOnly assets are not expected to collide.
	if (!bVisualOnly && bNoSimpleShape && !(Record->SimReadyLevel == ETeskuSimReadyLevel::CollidersOnly && bComplexAsSimple))
	{
		Add(Issues, TEXT("no_collision"), true,
			TEXT("Tesku minted this asset with colliders but the mesh has no simple collision (apply_sim_ready with what=[collision] rebuilds it)."));
	}
	// Only an unminted, visual-only asset is spared this warning; a minted one gets it even when
	// visual-only.
	if ((Record->bMinted || !bVisualOnly) && (!Body || !Body->PhysMaterial))
	{
		Add(Issues, TEXT("no_physical_material"), false,
			TEXT("No physical material: friction, density and surface type fall back to the project default (apply_sim_ready with what=[physical_material])."));
	}
	if (UvChannels(*Mesh) <= 0) { Add(Issues, TEXT("missing_uvs"), true, TEXT("The mesh has no UV channel: its textures cannot map.")); }
	for (const UTexture* Texture : InstanceTextures(*Mesh))
	{
		const int32 Width = Texture->Source.GetSizeX();
		const int32 Height = Texture->Source.GetSizeY();
		if (Width > MaxTextureSide || Height > MaxTextureSide)
		{
			Add(Issues, TEXT("texture_too_large"), false,
				FString::Printf(TEXT("%s is %dx%d, over %d px: set a Max Texture Size or a texture LOD group."), *Texture->GetName(), Width, Height, MaxTextureSide));
		}
		if (Texture->CompressionSettings == TC_Normalmap && !Texture->bFlipGreenChannel)
		{
			Add(Issues, TEXT("normal_not_flipped"), false,
				FString::Printf(TEXT("%s is a normal map without Flip Green Channel: Tesku normals are OpenGL-style (Y+), Unreal's are DirectX-style."), *Texture->GetName()));
		}
	}
	const FVector& Expected = Record->DimensionsM;
	const FBox Box = Mesh->GetBoundingBox();
	// The record must give all three sides; a single zero skips the comparison.
	if (Expected.X > 0.0 && Expected.Y > 0.0 && Expected.Z > 0.0 && Box.IsValid)
	{
		const FVector MeshM = Box.GetSize() * 0.01;
		if (DimensionsDisagree(Expected, MeshM))
		{
			Add(Issues, TEXT("dimensions_mismatch"), false,
				FString::Printf(TEXT("Tesku says %.2f x %.2f x %.2f m but the mesh is %.2f x %.2f x %.2f m (more than %d%% off)."), Expected.X, Expected.Y, Expected.Z,
					MeshM.X, MeshM.Y, MeshM.Z, 25));
		}
	}
	if (Record->bNeedsReview)
	{
		Add(Issues, TEXT("needs_review"), false,
			Record->ReviewReasons.Num() > 0 ? TEXT("Tesku flagged this asset for review: ") + FString::Join(Record->ReviewReasons, TEXT("; "))
											: FString(TEXT("Tesku flagged this asset for review.")));
	}
	return Issues;
}
