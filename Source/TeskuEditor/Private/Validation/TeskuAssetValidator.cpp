/*
 * Runs CheckMesh on static meshes that carry the asset record and passes its issues to the
 * editor's data validation, where a single error fails the asset and warnings alone do not.
 */
#include "Validation/TeskuAssetValidator.h"

#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"
#include "Validation/TeskuAssetValidation.h"

IMPLEMENT_CLASS(UTeskuAssetValidator)

bool UTeskuAssetValidator::CanValidate_Implementation(const EDataValidationUsecase InUsecase) const
{
	return true;
}

// The same condition under which CheckMesh does any checking, so meshes without the record are not
// reported as passed.
bool UTeskuAssetValidator::CanValidateAsset_Implementation(const FAssetData& InAssetData, UObject* InObject, FDataValidationContext& InContext) const
{
	UStaticMesh* Mesh = Cast<UStaticMesh>(InObject);
	return Mesh && Mesh->GetAssetUserData<UTeskuAssetUserData>();
}

EDataValidationResult UTeskuAssetValidator::ValidateLoadedAsset_Implementation(const FAssetData& InAssetData, UObject* InAsset, FDataValidationContext& InContext)
{
	const UStaticMesh* Mesh = Cast<UStaticMesh>(InAsset);
	if (!Mesh) { return EDataValidationResult::NotValidated; }
	bool bFailed = false;
	for (const FTeskuAssetIssue& Issue : FTeskuAssetValidation::CheckMesh(Mesh))
	{
		const FText Text = FText::FromString(FString::Printf(TEXT("Tesku (%s): %s"), *Issue.Code, *Issue.Message));
		if (Issue.IsError())
		{
			AssetFails(Mesh, Text);
			bFailed = true;
		}
		else if (InContext.GetValidationUsecase() != EDataValidationUsecase::Save)
		{
			AssetWarning(Mesh, Text);
		}
	}
	// Validation needs an explicit pass or fail for a result; a mesh with only warnings passes,
	// also on save, where they are not shown.
	if (!bFailed) { AssetPasses(Mesh); }
	return GetValidationResult();
}
