// The asset card's JSON: what the library service's caches hold of one asset, its enrichment
// read as at import, and what this project knows of it (imported mesh, mass, newer version). The
// asset_card tool answers it and the asset card window shows it.
#include "Commands/TeskuLibraryTools.h"

#include "Api/TeskuProjectModel.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuEnrichmentParser.h"
#include "Search/TeskuSearchIndex.h"
#include "Services/TeskuLibraryService.h"
#include "TeskuAssetUserData.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/SoftObjectPath.h"

namespace Tesku::Private::AssetCard
{
	/** The asset and the project it is shown under; false when no record knows it. */
	bool FindCardAsset(FTeskuLibraryService& Library, const FString& AssetId, FTeskuAssetModel& OutAsset, FString& OutProjectId)
	{
		// Refused first, because a record whose own id is empty would otherwise match an empty
		// request.
		if (AssetId.IsEmpty()) { return false; }
		// The sources are tried in order and the first match wins: the open project, then the read
		// cache, then the view of all projects. The record is copied out, so the caller does not
		// hold a pointer into the service's data.
		if (const FTeskuProjectModel* Open = Library.GetOpenProject())
		{
			for (const FTeskuAssetModel& Asset : Open->Assets)
			{
				if (!Asset.AssetId.Equals(AssetId, ESearchCase::IgnoreCase)) { continue; }
				OutAsset = Asset;
				// A record in the open project may lack its own project id; the open project's id
				// then stands in. The view of all projects has no such fallback, so the id can
				// stay empty there and the card shows null.
				OutProjectId = Asset.ProjectId.IsEmpty() ? Open->Id : Asset.ProjectId;
				return true;
			}
		}
		if (const FTeskuAssetModel* Cached = Library.ReadCache().FindAsset(AssetId, &OutProjectId))
		{
			OutAsset = *Cached;
			return true;
		}
		if (const FTeskuProjectModel* All = Library.GetView(TEXT("__all__")))
		{
			for (const FTeskuAssetModel& Asset : All->Assets)
			{
				if (!Asset.AssetId.Equals(AssetId, ESearchCase::IgnoreCase)) { continue; }
				OutAsset = Asset;
				OutProjectId = Asset.ProjectId;
				return true;
			}
		}
		return false;
	}

	/** Adds the text unless it is empty or already listed in another letter case. */
	void AddOnce(TArray<FString>& List, const FString& Text)
	{
		// The first spelling is the one kept: adding "Wood" and then "wood" leaves only "Wood".
		// Order of arrival is preserved.
		if (Text.IsEmpty() || List.ContainsByPredicate([&Text](const FString& Known) { return Known.Equals(Text, ESearchCase::IgnoreCase); })) { return; }
		List.Add(Text);
	}

	// Builds one label per distinct material, naming it by its class, or by its substrate when the
	// class is empty. A material with neither is left out, even if it has a finish.
	TArray<FString> MaterialNames(const FTeskuEnrichment& Enrichment)
	{
		TArray<FString> Names;
		for (const FTeskuMaterialInfo& Material : Enrichment.Materials)
		{
			const FString Name = Material.MaterialClass.Value.IsEmpty() ? Material.Substrate.Value : Material.MaterialClass.Value;
			if (Name.IsEmpty()) { continue; }
			// Class "Metal" with finish "Brushed" gives "Metal (Brushed)". Duplicates are judged
			// on the whole label, so plain "Metal" is listed beside it.
			AddOnce(Names, Material.Finish.Value.IsEmpty() ? Name : FString::Printf(TEXT("%s (%s)"), *Name, *Material.Finish.Value));
		}
		return Names;
	}

	// Turns the cached object back into text, because ParseEnrichment takes a string. The pointer
	// must be valid: ToSharedRef asserts on null, so the caller tests it first.
	FString EnrichmentText(const TSharedPtr<FJsonObject>& Enrichment)
	{
		FString Text;
		FJsonSerializer::Serialize(Enrichment.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	/** The imported mesh's mass: authored when above zero, else estimated; unset when neither is. */
	TOptional<double> MassOf(const FString& MeshPath)
	{
		// The registry is asked before loading, so a path whose asset is gone ends here instead of
		// in a failed load.
		if (MeshPath.IsEmpty() || !IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(MeshPath)).IsValid()) { return {}; }
		UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *MeshPath);
		// The masses are in the user data attached to the mesh. A mesh that does not load, or
		// carries no such record, leaves the mass unset rather than zero.
		const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
		if (!Record) { return {}; }
		// Zero or less counts as not given. An authored 2.5 wins over an estimated 3.1; an
		// authored 0 lets the 3.1 through.
		if (Record->Physics.AuthoredMassKg > 0.0f) { return (double)Record->Physics.AuthoredMassKg; }
		if (Record->Physics.EstimatedMassKg > 0.0f) { return (double)Record->Physics.EstimatedMassKg; }
		return {};
	}
}

// Fills the card from the found record first, then the parsed enrichment, then what the project
// has imported. It returns null only when FindCardAsset finds no record; for a known asset, the
// optional values that are absent are written as null, so their keys stay present.
TSharedPtr<FJsonObject> TeskuLibraryTools::AssetCardJson(const FString& AssetId)
{
	using namespace Tesku::Private::AssetCard;
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	FTeskuAssetModel Asset;
	FString ProjectId;
	if (!FindCardAsset(Library, AssetId, Asset, ProjectId)) { return nullptr; }

	TSharedPtr<FJsonObject> Card = MakeShared<FJsonObject>();
	// The id is written as the caller spelled it; the lookup ignores letter case, so the record's
	// own spelling may differ.
	Card->SetStringField(TEXT("asset_id"), AssetId);
	Card->SetStringField(TEXT("name"), Asset.Name.IsEmpty() ? Asset.RawName : Asset.Name);
	Card->SetField(TEXT("project_id"), TeskuCommands::StringOrNull(ProjectId));
	const FString ProjectName = ProjectId.IsEmpty() ? FString() : Library.ProjectNameOf(ProjectId);
	// A project name that only repeats the id tells the reader nothing, so it is written as null.
	Card->SetField(TEXT("project_name"), TeskuCommands::StringOrNull(ProjectName.Equals(ProjectId, ESearchCase::IgnoreCase) ? FString() : ProjectName));
	// Zero ticks stand for no date and become null instead of a date in year 1.
	Card->SetField(TEXT("created_at"), TeskuCommands::StringOrNull(Asset.CreatedAt.GetTicks() > 0 ? Asset.CreatedAt.ToIso8601() : FString()));
	Card->SetBoolField(TEXT("minted"), Asset.IsMinted());
	Card->SetStringField(TEXT("mint_state"), Asset.MintState());
	// Only two kinds are reported: whatever is not a material is called a model.
	const bool bMaterial = Library.KindOf(AssetId).Equals(FTeskuLibraryService::KindMaterial(), ESearchCase::IgnoreCase);
	Card->SetStringField(TEXT("kind"), bMaterial ? FTeskuLibraryService::KindMaterial() : FTeskuLibraryService::KindModel());
	Card->SetField(TEXT("thumbnail_path"), TeskuCommands::StringOrNull(Library.ThumbnailPath(AssetId)));
	Card->SetBoolField(TEXT("favourite"), Library.IsFavourite(AssetId));

	// Read as the import reads it, so the card never shows what an import would not.
	FTeskuEnrichment Enrichment;
	// The validity test must come first, since EnrichmentText cannot take a null object.
	const bool bDetails = Asset.Enrichment.IsValid() && ParseEnrichment(EnrichmentText(Asset.Enrichment), Enrichment);
	// A failed parse may have filled some fields already. Starting again from an empty value keeps
	// half-read details off the card and lets the fallbacks below work.
	if (!bDetails) { Enrichment = FTeskuEnrichment(); }
	Card->SetBoolField(TEXT("details"), bDetails);
	Card->SetField(TEXT("description"), TeskuCommands::StringOrNull(Enrichment.DescriptionShort));
	// The enrichment's category is preferred; the asset's own is used when that is empty. The tags
	// below follow the same rule, as a whole list: the two tag lists are never merged.
	Card->SetField(TEXT("category"), TeskuCommands::StringOrNull(Enrichment.Category.Value.IsEmpty() ? Asset.Category : Enrichment.Category.Value));
	Card->SetField(TEXT("subcategory"), TeskuCommands::StringOrNull(Enrichment.Subcategory.Value));
	Card->SetField(TEXT("tags"), TeskuCommands::StringsToJson(Enrichment.Tags.Num() > 0 ? Enrichment.Tags : Asset.Tags));
	Card->SetField(TEXT("materials"), TeskuCommands::StringsToJson(MaterialNames(Enrichment)));
	TArray<FString> Placements;
	// The token stands in for a placement without a display value. If both are empty, AddOnce
	// drops it.
	for (const FTeskuTerm& Placement : Enrichment.Placements) { AddOnce(Placements, Placement.Value.IsEmpty() ? Placement.Token : Placement.Value); }
	Card->SetField(TEXT("placements"), TeskuCommands::StringsToJson(Placements));

	const FVector Dimensions = Enrichment.DimensionsM;
	// The threshold is the single-precision 1e-4 the size band works in.
	const double Tiny = (double)1.0e-4f;
	// One side above the threshold is enough to count as sized. All three at or below it means the
	// size is unknown, and both size fields become null.
	const bool bSized = FMath::Abs(Dimensions.X) > Tiny || FMath::Abs(Dimensions.Y) > Tiny || FMath::Abs(Dimensions.Z) > Tiny;
	if (bSized)
	{
		Card->SetArrayField(TEXT("dimensions_m"), {MakeShared<FJsonValueNumber>(Dimensions.X), MakeShared<FJsonValueNumber>(Dimensions.Y),
			MakeShared<FJsonValueNumber>(Dimensions.Z)});
		const double Longest = FMath::Max3(Dimensions.X, Dimensions.Y, Dimensions.Z);
		// The band is chosen from the longest side, scaled from metres to centimetres: 0.45 x 0.5
		// x 0.9 passes 90 to SizeBand.
		Card->SetField(TEXT("size"), TeskuCommands::StringOrNull(FTeskuSearchIndex::SizeBand(float(Longest * 100.0))));
	}
	else
	{
		Card->SetField(TEXT("dimensions_m"), MakeShared<FJsonValueNull>());
		Card->SetField(TEXT("size"), MakeShared<FJsonValueNull>());
	}

	// Kept in a local because it serves twice: to find this asset's mesh below, and as the input
	// of FindUpdates. Both therefore work from the same list of imports.
	const TMap<FString, FString> Imported = TeskuLibraryTools::ImportedAssets();
	const FString* MeshPath = Imported.Find(AssetId);
	Card->SetField(TEXT("imported_path"), TeskuCommands::StringOrNull(MeshPath ? *MeshPath : FString()));
	const TOptional<double> Mass = MassOf(MeshPath ? *MeshPath : FString());
	if (Mass.IsSet()) { Card->SetNumberField(TEXT("mass_kg"), Mass.GetValue()); }
	else { Card->SetField(TEXT("mass_kg"), MakeShared<FJsonValueNull>()); }

	FString NewerId;
	// The first update naming this asset decides; without one the id stays empty and is written as
	// null.
	for (const FTeskuAssetUpdate& Update : Library.FindUpdates(&Imported))
	{
		if (Update.AssetId.Equals(AssetId, ESearchCase::IgnoreCase))
		{
			NewerId = Update.NewerAssetId;
			break;
		}
	}
	Card->SetField(TEXT("newer_asset_id"), TeskuCommands::StringOrNull(NewerId));
	return Card;
}
