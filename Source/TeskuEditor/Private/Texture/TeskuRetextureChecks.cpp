/*
 * Answers the questions asked before a retexture starts: what it costs, whether an image file and
 * a mesh are acceptable, and whether the look goes on one actor or on the asset. The public
 * functions stand alone, share a few small helpers and need no order of calls. A refused argument
 * comes back as an error with a code, a mesh problem as a sentence in Blocker, and an unknown
 * price as -1. The price lists belong to the account state and are read under its lock.
 */
#include "Texture/TeskuRetextureChecks.h"

#include "Api/TeskuTextureApi.h"
#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExporter.h"
#include "HAL/FileManager.h"
#include "MeshDescription.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuMeshTarget.h"

namespace Tesku::Private::RetextureChecks
{
	// Returns a pointer into the price object, not a copy, so it holds only while Prices is alive
	// and unchanged. Null stands for a missing list, a missing field and a null object alike.
	const TSharedPtr<FJsonObject>* CostsOf(const TSharedPtr<FJsonObject>& Prices)
	{
		const TSharedPtr<FJsonObject>* Costs = nullptr;
		return Prices.IsValid() && Prices->TryGetObjectField(TEXT("execution_costs"), Costs) && Costs && Costs->IsValid() ? Costs : nullptr;
	}

	/** A price as the service sends it: a JSON number, nothing else. */
	bool PriceOf(const FJsonObject& Costs, const TCHAR* Key, double& OutValue)
	{
		// The type is tested because AsNumber would also turn a string such as "12" into a number.
		// OutValue is left alone on failure, which lets RetextureCost try a second key with the
		// same variable.
		const TSharedPtr<FJsonValue> Value = Costs.TryGetField(Key);
		if (!Value.IsValid() || Value->Type != EJson::Number) { return false; }
		OutValue = Value->AsNumber();
		return true;
	}

	FTeskuError InvalidParams(const FString& Message)
	{
		return FTeskuError::Service(Message, TEXT("invalid_params"));
	}

	bool HasLiveActorAndComponent(const FTeskuMeshTarget& Target)
	{
		return Target.Actor.IsValid() && Target.LiveComponent();
	}
}

int32 TeskuTexture::RetextureCost(const FString& Workflow)
{
	using namespace Tesku::Private::RetextureChecks;
	const FTeskuAccountState& Account = FTeskuAccountState::Get();
	// Held until the function returns, since both cost pointers below point into the account's own
	// JSON.
	FScopeLock Guard(&Account.Lock);
	const TSharedPtr<FJsonObject>* AccountCosts = CostsOf(Account.Pricing);
	const TSharedPtr<FJsonObject>* StudioCosts = CostsOf(Account.StudioPricing);
	if (!AccountCosts || !StudioCosts) { return -1; }
	double Retexture = 0.0;
	if (Workflow.Equals(FTeskuTextureApi::RetextureWorkflowSequential(), ESearchCase::IgnoreCase))
	{
		// The sequential workflow has one key and no fallback. Any other workflow name takes the
		// else branch, which reads 3d_asset_edit only when 3d_retexture has no numeric price.
		if (!PriceOf(**StudioCosts, TEXT("3d_retexture_sequential"), Retexture)) { return -1; }
	}
	else if (!PriceOf(**StudioCosts, TEXT("3d_retexture"), Retexture) && !PriceOf(**StudioCosts, TEXT("3d_asset_edit"), Retexture))
	{
		return -1;
	}
	// One PBR run follows every retexture; without its price the sum would be too low to trust.
	double Pbr = 0.0;
	if (!PriceOf(**AccountCosts, TEXT("mesh_to_pbr"), Pbr)) { return -1; }
	// The fraction is dropped from the sum, not from each price: 10.6 + 5.6 gives 16, not 15. The
	// clamp must come before the cast, because converting a double outside the int32 range is
	// undefined in C++.
	const double Sum = FMath::TruncToDouble(Retexture + Pbr);
	return (int32)FMath::Clamp(Sum, (double)MIN_int32, (double)MAX_int32);
}

TValueOrError<FString, FTeskuError> TeskuTexture::CheckImageFile(const FString& Path, int64 LimitBytes)
{
	using namespace Tesku::Private::RetextureChecks;
	const FString Full = FPaths::ConvertRelativePathToFull(Path);
	// The extension keeps its dot, and lower case lets .PNG through. It is tested before the disk
	// is asked, so a wrong type is reported even when the file does not exist.
	const FString Extension = FPaths::GetExtension(Full, true).ToLower();
	if (Extension != TEXT(".png") && Extension != TEXT(".jpg") && Extension != TEXT(".jpeg") && Extension != TEXT(".webp"))
	{
		return MakeError(InvalidParams(TEXT("Choose a .png, .jpg, .jpeg or .webp image.")));
	}
	// A missing file gives a negative size, which is why it gets its own not_found error ahead of
	// the limit test. A file of exactly LimitBytes passes.
	const int64 Size = IFileManager::Get().FileSize(*Full);
	if (Size < 0) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("No image at %s."), *Full), TEXT("not_found"))); }
	if (Size > LimitBytes) { return MakeError(InvalidParams(FString::Printf(TEXT("The image is over %d MB."), (int32)(LimitBytes / (1024 * 1024))))); }
	return MakeValue(Full);
}

// Tests go from mesh to faces to UVs to textures and stop at the first blocker, so one reason is
// reported at a time. Notes gathered earlier can sit beside a later Blocker, such as an unwrap
// note with an oversize texture, so only Blocker tells whether a run can start.
FTeskuRetextureMeshCheck TeskuTexture::CheckRetextureMesh(const FTeskuMeshTarget& Target, bool bAutoUv)
{
	FTeskuRetextureMeshCheck Check;
	const UStaticMesh* Mesh = Target.Mesh.Get();
	if (!Mesh)
	{
		Check.Blocker = TEXT("Select a mesh object to retexture.");
		return Check;
	}
	const FMeshDescription* Description = Mesh->IsMeshDescriptionValid(0) ? Mesh->GetMeshDescription(0) : nullptr;
	if (!Description || Description->Triangles().Num() == 0)
	{
		Check.Blocker = TEXT("This mesh has no faces.");
		return Check;
	}
	if (!FTeskuGlbExporter::HasUsableUvs(*Description, 0))
	{
		if (!bAutoUv)
		{
			Check.Blocker = TEXT("This mesh has no UV map, and Retexture needs one. Tick Auto UV Unwrap, or unwrap it yourself.");
			return Check;
		}
		Check.Notes.Add(TEXT("No UV map: the mesh is unwrapped (XAtlas) first, and keeps those UVs."));
	}
	const TArray<UMaterialInterface*> Materials = Target.CurrentMaterials();
	const TArray<FString> Oversize = FTeskuGlbExporter::OversizeTextures(Materials, RetextureTextureLimitPx);
	if (!Oversize.IsEmpty())
	{
		// At most three names go into the message: with five oversize textures, the first three
		// are shown.
		const TArray<FString> Named(Oversize.GetData(), FMath::Min(Oversize.Num(), 3));
		Check.Blocker = FString::Printf(TEXT("Textures must be %d px or smaller: %s."), RetextureTextureLimitPx, *FString::Join(Named, TEXT(", ")));
		return Check;
	}
	// One slot without a material or a base colour texture is enough for the note, and a mesh with
	// no materials counts too.
	const bool bSomeSlotUntextured = Materials.IsEmpty()
		|| Materials.ContainsByPredicate([](UMaterialInterface* Material) { return !Material || !FTeskuGlbExporter::BaseColorTextureOf(Material); });
	if (bSomeSlotUntextured) { Check.Notes.Add(TEXT("No texture: a blank 4K texture is added so the mesh can be uploaded.")); }
	return Check;
}

TValueOrError<bool, FTeskuError> TeskuTexture::ResolveApplyTo(const FString& ApplyTo, const FTeskuMeshTarget& Target)
{
	using namespace Tesku::Private::RetextureChecks;
	if (ApplyTo.Equals(TEXT("asset"), ESearchCase::IgnoreCase)) { return MakeValue(false); }
	if (ApplyTo.Equals(TEXT("actor"), ESearchCase::IgnoreCase))
	{
		if (HasLiveActorAndComponent(Target)) { return MakeValue(true); }
		return MakeError(InvalidParams(TEXT("apply_to=actor needs an actor target (actor or object_name naming one).")));
	}
	// An empty value means auto. The actor test comes first, so actors are counted only when there
	// is one to put the look on; a count of 1 gives false, 2 gives true.
	if (ApplyTo.IsEmpty() || ApplyTo.Equals(TEXT("auto"), ESearchCase::IgnoreCase))
	{
		// Other actors share the mesh: the look goes on this one only.
		return MakeValue(HasLiveActorAndComponent(Target) && ActorsShowingMesh(Target.Mesh.Get()).Num() >= 2);
	}
	return MakeError(InvalidParams(TEXT("apply_to must be one of auto, asset, actor.")));
}

bool TeskuTexture::IsRetextureResult(const FString& Result)
{
	return Result.Equals(TEXT("replace"), ESearchCase::IgnoreCase) || Result.Equals(TEXT("new_object"), ESearchCase::IgnoreCase)
		|| Result.Equals(TEXT("add_material"), ESearchCase::IgnoreCase);
}

bool TeskuTexture::IsRetextureScope(const FString& Scope)
{
	return Scope.Equals(TEXT("target"), ESearchCase::IgnoreCase) || Scope.Equals(TEXT("family"), ESearchCase::IgnoreCase);
}

// Stricter than ResolveApplyTo, which also takes an empty string as auto.
bool TeskuTexture::IsRetextureApplyTo(const FString& ApplyTo)
{
	return ApplyTo.Equals(TEXT("auto"), ESearchCase::IgnoreCase) || ApplyTo.Equals(TEXT("asset"), ESearchCase::IgnoreCase)
		|| ApplyTo.Equals(TEXT("actor"), ESearchCase::IgnoreCase);
}
