// The library's material callback: a maps-only asset of an import becomes a material instance in
// a folder of its own name, or of that name and a number when another asset's material has it.
#include "Commands/TeskuLibraryTools.h"

#include "Dom/JsonObject.h"
#include "Services/TeskuLibraryMaterialRequest.h"
#include "Texture/TeskuMaterialApply.h"
#include "Texture/TeskuMaterialTargets.h"

namespace Tesku::Private::LibraryMaterialTools
{
	/** The builder's displacement scale in centimetres: 0.02 m between the height map's lowest and highest points. */
	constexpr float ImportDisplacementScaleCm = 2.0f;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuLibraryTools::BuildLibraryMaterial(const FTeskuLibraryMaterialRequest& Request)
{
	FString Name = Request.Name.TrimStartAndEnd();
	if (Name.IsEmpty()) { Name = TEXT("Tesku Material"); }
	const FString Final = TeskuTexture::ChooseMaterialName(Name, Request.AssetId);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Made = TeskuTexture::MakeMaterialAndApply(Request.Maps, Final, FTeskuMaterialTargets(),
		Tesku::Private::LibraryMaterialTools::ImportDisplacementScaleCm, Request.AssetId);
	if (Made.HasError()) { return MakeError(Made.StealError()); }
	TSharedPtr<FJsonObject> Result = Made.GetValue();
	if (!Result.IsValid()) { Result = MakeShared<FJsonObject>(); }
	Result->SetStringField(TEXT("kind"), TEXT("material"));
	if (!Final.Equals(Name, ESearchCase::IgnoreCase)) { Result->SetStringField(TEXT("renamed_from"), Name); }
	return MakeValue(Result);
}
