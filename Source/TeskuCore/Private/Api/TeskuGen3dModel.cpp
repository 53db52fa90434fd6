/*
 * Describes a 3D generation model by the polygon counts and texture choices it offers, and turns a
 * selection of them into JSON. The model supplies the starting values; a selection pairs one model
 * with a chosen count and texture, and writes them as an options body or as a state report. The
 * options body leaves an unset texture out, while the state writes it as null.
 */
#include "Api/TeskuGen3dModel.h"

#include "Api/TeskuGen3dSelection.h"
#include "Api/TeskuApiJson.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

int32 FTeskuGen3dModel::InitialPolygonCount() const
{
	// Zero stands for no default. A default that is missing from the list is passed over too: with
	// counts 5000 and 10000 and a default of 20000 the result is 5000. An empty list gives 0.
	if (DefaultPolygonCount != 0 && PolygonCounts.Contains(DefaultPolygonCount)) { return DefaultPolygonCount; }
	return PolygonCounts.Num() > 0 ? PolygonCounts[0] : 0;
}

FString FTeskuGen3dModel::InitialTexture() const
{
	if (TextureOptions.Num() == 0) { return FString(); }
	// The match ignores case, as FString comparison does, and a match returns the default in its
	// own spelling.
	return TextureOptions.Contains(DefaultTexture) ? DefaultTexture : TextureOptions[0];
}

bool FTeskuGen3dModel::IsCustomCount(int32 Count) const
{
	// Without a default there is nothing to match, so every count is custom.
	return DefaultPolygonCount == 0 || DefaultPolygonCount != Count;
}

TSharedPtr<FJsonObject> FTeskuGen3dModel::ToJson() const
{
	const TSharedPtr<FJsonValue> Null = MakeShared<FJsonValueNull>();
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("model"), Id);
	Json->SetStringField(TEXT("display_name"), DisplayName);
	Json->SetStringField(TEXT("provider"), Provider);
	TArray<TSharedPtr<FJsonValue>> Counts;
	for (const int32 Count : PolygonCounts) { Counts.Add(MakeShared<FJsonValueNumber>(Count)); }
	Json->SetArrayField(TEXT("polygon_counts"), Counts);
	Json->SetField(TEXT("default_polygon_count"), DefaultPolygonCount != 0 ? MakeShared<FJsonValueNumber>(DefaultPolygonCount) : Null);
	Json->SetField(TEXT("texture_field"), TextureField.IsEmpty() ? Null : MakeShared<FJsonValueString>(TextureField));
	Json->SetField(TEXT("default_texture"), TextureField.IsEmpty() ? Null : MakeShared<FJsonValueString>(InitialTexture()));
	Json->SetArrayField(TEXT("texture_options"), UE::Tesku::Api::StringValues(TextureOptions));
	return Json;
}

TSharedPtr<FJsonObject> FTeskuGen3dSelection::OptionsBody() const
{
	TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("model"), Model.Id);
	Body->SetNumberField(TEXT("polygon_count"), PolygonCount);
	if (!Model.TextureField.IsEmpty() && !Texture.IsEmpty()) { Body->SetStringField(Model.TextureField, Texture); }
	return Body;
}

TSharedPtr<FJsonObject> FTeskuGen3dSelection::StateJson() const
{
	TSharedPtr<FJsonObject> State = MakeShared<FJsonObject>();
	State->SetStringField(TEXT("model"), Model.Id);
	State->SetStringField(TEXT("display_name"), Model.DisplayName);
	State->SetNumberField(TEXT("polygon_count"), PolygonCount);
	State->SetBoolField(TEXT("custom_polygon_count"), Model.IsCustomCount(PolygonCount));
	// A model with no texture field still reports under a plain key, so the state has a texture
	// entry either way.
	const FString Key = Model.TextureField.IsEmpty() ? FString(TEXT("texture")) : Model.TextureField;
	State->SetField(Key, Texture.IsEmpty() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()) : MakeShared<FJsonValueString>(Texture));
	return State;
}
