/*
 * Writes the outcome of an import as a JSON object. The result's ToJson sets its own fields one by
 * one and calls each entity's ToJson for the nested list, while two helpers turn string arrays and
 * the sim-ready level into JSON values. Nothing is changed on the records, and lengths go out in
 * metres as they are stored.
 */
#include "Import/TeskuImportEntity.h"
#include "Import/TeskuImportResult.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace Tesku::Private::ImportResultJson
{
	// Keeps order and empty items, so an index in the JSON array is the index in the source array.
	TArray<TSharedPtr<FJsonValue>> Strings(const TArray<FString>& Items)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		Values.Reserve(Items.Num());
		for (const FString& Item : Items) { Values.Add(MakeShared<FJsonValueString>(Item)); }
		return Values;
	}

	// A level without a case of its own is reported as "visual_only", so a new enum value needs a
	// case here to be told apart.
	const TCHAR* SimReadyText(ETeskuSimReadyLevel Level)
	{
		switch (Level)
		{
		case ETeskuSimReadyLevel::CollidersOnly: return TEXT("colliders_only");
		case ETeskuSimReadyLevel::SimReady: return TEXT("sim_ready");
		default: return TEXT("visual_only");
		}
	}
}

TSharedRef<FJsonObject> FTeskuImportEntity::ToJson() const
{
	TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("name"), Name);
	Json->SetStringField(TEXT("asset_path"), AssetPath);
	Json->SetStringField(TEXT("actor_path"), ActorPath);
	Json->SetStringField(TEXT("geometry_actor_path"), GeometryActorPath);
	// The location is an array in X, Y, Z order, unlike the result's dimensions, which are an
	// object with named sides.
	Json->SetArrayField(TEXT("location_m"), {MakeShared<FJsonValueNumber>(LocationM.X), MakeShared<FJsonValueNumber>(LocationM.Y),
		MakeShared<FJsonValueNumber>(LocationM.Z)});
	return Json;
}

TSharedRef<FJsonObject> FTeskuImportResult::ToJson() const
{
	using namespace Tesku::Private::ImportResultJson;
	TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("asset_path"), AssetPath);
	Json->SetStringField(TEXT("package_folder"), PackageFolder);
	Json->SetStringField(TEXT("display_name"), DisplayName);
	Json->SetArrayField(TEXT("material_paths"), Strings(MaterialPaths));
	Json->SetArrayField(TEXT("texture_paths"), Strings(TexturePaths));
	Json->SetStringField(TEXT("physical_material_path"), PhysicalMaterialPath);
	Json->SetArrayField(TEXT("actors"), Strings(Actors));
	Json->SetArrayField(TEXT("actor_paths"), Strings(ActorPaths));
	TSharedRef<FJsonObject> Dimensions = MakeShared<FJsonObject>();
	Dimensions->SetNumberField(TEXT("x"), DimensionsM.X);
	Dimensions->SetNumberField(TEXT("y"), DimensionsM.Y);
	Dimensions->SetNumberField(TEXT("z"), DimensionsM.Z);
	Json->SetObjectField(TEXT("dimensions_m"), Dimensions);
	Json->SetStringField(TEXT("units"), TEXT("m"));
	Json->SetStringField(TEXT("sim_ready"), SimReadyText(SimReadyLevel));
	Json->SetBoolField(TEXT("minted"), bMinted);
	Json->SetBoolField(TEXT("reused_existing"), bReusedExisting);
	Json->SetBoolField(TEXT("added_as_look"), bAddedAsLook);
	// These two fields are left out when empty, so a reader has to test for them; the other fields
	// are written each time.
	if (!Look.IsEmpty()) { Json->SetStringField(TEXT("look"), Look); }
	if (!RenamedFrom.IsEmpty()) { Json->SetStringField(TEXT("renamed_from"), RenamedFrom); }
	Json->SetBoolField(TEXT("updated_in_place"), bUpdatedInPlace);
	// A result that lists no paths still gives a one-item array holding AssetPath, so readers can
	// use asset_paths for one mesh or several.
	Json->SetArrayField(TEXT("asset_paths"), AssetPaths.IsEmpty() ? Strings({AssetPath}) : Strings(AssetPaths));
	TArray<TSharedPtr<FJsonValue>> EntityValues;
	for (const FTeskuImportEntity& Entity : Entities) { EntityValues.Add(MakeShared<FJsonValueObject>(Entity.ToJson())); }
	Json->SetArrayField(TEXT("entities"), EntityValues);
	Json->SetBoolField(TEXT("kept_parts"), bKeptParts);
	Json->SetNumberField(TEXT("ground_offset_m"), GroundOffsetM);
	Json->SetNumberField(TEXT("triangles"), Triangles);
	Json->SetBoolField(TEXT("nanite"), bNanite);
	Json->SetArrayField(TEXT("warnings"), Strings(Warnings));
	return Json;
}
