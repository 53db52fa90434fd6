/*
 * Reads the 3D generation models the service offers, fits a wanted model, polygon count and
 * texture to them, and prices the result. FromCapabilities parses the entries and keeps those that
 * can start from an image, or uses the built-in list if none remain. Resolve then replaces each
 * wish that is not offered and notes changes of model or count. Its selection carries a copy of
 * the model, which Cost uses to find the matching price entry. The texture field's name,
 * resolution or quality, travels with the model because it is also the key under which options,
 * defaults and prices are looked up.
 */
#include "Api/TeskuGen3dCatalogue.h"

#include <cmath>
#include "Api/TeskuApiJson.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace
{
	using UE::Tesku::Api::ArrayField;
	using UE::Tesku::Api::AsObjectOrNull;
	using UE::Tesku::Api::StudioText;

	const TCHAR* const ResolutionField = TEXT("texture_resolution");
	const TCHAR* const QualityField = TEXT("texture_quality");

	/** A JSON number within 1e-8 of an integer that fits int32; only those are counts. */
	TOptional<int32> WholeNumber(const TSharedPtr<FJsonValue>& Value)
	{
		if (!Value.IsValid() || Value->Type != EJson::Number) { return TOptional<int32>(); }
		const double Number = Value->AsNumber();
		const double Nearest = std::floor(Number + 0.5);
		// The negated comparison also rejects NaN and infinities, whose difference from the
		// nearest integer is not a number. 40000.000000001 passes as 40000; 0.5 does not.
		if (!(std::fabs(Number - Nearest) <= 1e-8)) { return TOptional<int32>(); }
		if (Nearest < (double)MIN_int32 || Nearest > (double)MAX_int32) { return TOptional<int32>(); }
		return (int32)Nearest;
	}

	/** Fraction dropped toward zero, held to the range of int32. */
	int32 TruncateToInt32(double Number)
	{
		if (std::isnan(Number)) { return 0; }
		// Clamped before the cast, since converting a double outside the range of int32 is
		// undefined.
		return (int32)FMath::Clamp(std::trunc(Number), (double)MIN_int32, (double)MAX_int32);
	}

	TOptional<double> NumberOf(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Object.IsValid() ? Object->TryGetField(Key) : nullptr;
		// A price sent as a string is not converted; it counts as missing, and Cost moves on to
		// its next source.
		if (!Value.IsValid() || Value->Type != EJson::Number) { return TOptional<double>(); }
		return Value->AsNumber();
	}

	/** The texture field and its option values, from objects carrying the field or from plain strings. */
	void ReadTextureOptions(const TSharedPtr<FJsonObject>& Entry, FTeskuGen3dModel& Model)
	{
		const TArray<TSharedPtr<FJsonValue>>* Options = ArrayField(Entry, TEXT("texture_options"));
		if (Options == nullptr) { return; }

		// Resolution is tried before quality, and the first field with any value is taken for the
		// whole list. Options that carry only the other field are then left out.
		for (const TCHAR* FieldName : {ResolutionField, QualityField})
		{
			TArray<FString> Values;
			for (const TSharedPtr<FJsonValue>& Option : *Options)
			{
				const TSharedPtr<FJsonObject> Object = AsObjectOrNull(Option);
				if (!Object.IsValid()) { continue; }
				FString Text = StudioText(Object, FieldName);
				if (!Text.IsEmpty()) { Values.Add(MoveTemp(Text)); }
			}
			if (Values.Num() > 0)
			{
				Model.TextureField = FieldName;
				Model.TextureOptions = MoveTemp(Values);
				return;
			}
		}

		// Reached only when no object carried either field; the list may then be plain strings,
		// and the field they belong to has to be inferred.
		TArray<FString> Plain;
		for (const TSharedPtr<FJsonValue>& Option : *Options)
		{
			if (!Option.IsValid() || Option->Type != EJson::String) { continue; }
			FString Text = Option->AsString();
			if (!Text.IsEmpty()) { Plain.Add(MoveTemp(Text)); }
		}
		if (Plain.Num() == 0) { return; }
		// Quality levels are words ("standard", "detailed"); resolutions are sizes ("4k").
		const bool bQuality = !StudioText(Entry, TEXT("default_texture_quality")).IsEmpty() || Plain.Contains(FString(TEXT("standard")));
		// ["standard", "detailed"] becomes texture_quality; ["2k", "4k"] becomes
		// texture_resolution unless the entry has a default quality.
		Model.TextureField = bQuality ? QualityField : ResolutionField;
		Model.TextureOptions = MoveTemp(Plain);
	}

	FTeskuGen3dModel MakeModel(const TCHAR* Id, const TCHAR* DisplayName, const TCHAR* Provider, TArray<int32> Counts, int32 DefaultCount,
		TArray<FString> Sources, const TCHAR* TextureField, TArray<FString> TextureOptions, const TCHAR* DefaultTexture)
	{
		FTeskuGen3dModel Model;
		Model.Id = Id;
		Model.DisplayName = DisplayName;
		Model.Provider = Provider;
		Model.PolygonCounts = MoveTemp(Counts);
		Model.DefaultPolygonCount = DefaultCount;
		Model.Sources = MoveTemp(Sources);
		Model.TextureField = TextureField;
		Model.TextureOptions = MoveTemp(TextureOptions);
		Model.DefaultTexture = DefaultTexture;
		return Model;
	}
}

// Entries without a model id are dropped; all other fields are optional. Entries that repeat an id
// are all kept, and Find then answers the first.
TArray<FTeskuGen3dModel> FTeskuGen3dCatalogue::ParseModels(const TArray<TSharedPtr<FJsonValue>>& Values)
{
	TArray<FTeskuGen3dModel> Models;
	for (const TSharedPtr<FJsonValue>& Value : Values)
	{
		const TSharedPtr<FJsonObject> Entry = AsObjectOrNull(Value);
		FTeskuGen3dModel Model;
		Model.Id = StudioText(Entry, TEXT("model"));
		// An element that is not an object also ends here, because its id reads as empty. Entry is
		// therefore valid in the lines below.
		if (Model.Id.IsEmpty()) { continue; }
		Model.DisplayName = StudioText(Entry, TEXT("display_name"));
		if (Model.DisplayName.IsEmpty()) { Model.DisplayName = Model.Id; }
		Model.Provider = StudioText(Entry, TEXT("provider"));

		if (const TArray<TSharedPtr<FJsonValue>>* Counts = ArrayField(Entry, TEXT("polygon_count_options")))
		{
			for (const TSharedPtr<FJsonValue>& Count : *Counts)
			{
				if (const TOptional<int32> Whole = WholeNumber(Count)) { Model.PolygonCounts.Add(*Whole); }
			}
		}
		// A missing or fractional default is stored as 0.
		Model.DefaultPolygonCount = WholeNumber(Entry->TryGetField(TEXT("default_polygon_count"))).Get(0);

		if (const TArray<TSharedPtr<FJsonValue>>* Sources = ArrayField(Entry, TEXT("supported_sources")))
		{
			for (const TSharedPtr<FJsonValue>& Source : *Sources)
			{
				if (Source.IsValid() && Source->Type == EJson::String) { Model.Sources.Add(Source->AsString()); }
			}
		}

		ReadTextureOptions(Entry, Model);
		// The key follows from the field found above, for example "default_texture_resolution". A
		// model without texture options gets no default.
		if (!Model.TextureField.IsEmpty()) { Model.DefaultTexture = StudioText(Entry, *(TEXT("default_") + Model.TextureField)); }
		Models.Add(MoveTemp(Model));
	}
	return Models;
}

FTeskuGen3dCatalogue FTeskuGen3dCatalogue::FromCapabilities(const TSharedPtr<FJsonObject>& Capabilities)
{
	FTeskuGen3dCatalogue Catalogue;
	if (const TArray<TSharedPtr<FJsonValue>>* Values = ArrayField(Capabilities, TEXT("generation_3d_models")))
	{
		// The loop keeps the returned array alive until it ends, so the models can be moved out of
		// it.
		for (FTeskuGen3dModel& Model : ParseModels(*Values))
		{
			// Create starts from an image; a model that lists its inputs must take one.
			if (Model.Sources.Num() == 0 || Model.Sources.Contains(FString(TEXT("image")))) { Catalogue.Models.Add(MoveTemp(Model)); }
		}
	}
	// A missing list and a list without usable models both lead to the built-in catalogue, so the
	// result always has at least one model.
	return Catalogue.Models.Num() > 0 ? Catalogue : Fallback();
}

// Stands in when the service gives no usable list. A model with an empty texture field has no
// texture choice, and Cost then goes straight to the model's own price.
FTeskuGen3dCatalogue FTeskuGen3dCatalogue::Fallback()
{
	const TArray<int32> WideCounts = {40000, 50000, 100000, 250000, 500000, 1000000, 1500000};
	const TArray<int32> MeshyCounts = {30000, 40000, 50000, 100000, 250000};
	const TArray<FString> Resolutions = {TEXT("2k"), TEXT("4k"), TEXT("8k")};
	FTeskuGen3dCatalogue Catalogue;
	Catalogue.Models = {
		MakeModel(TEXT("hunyuan_3d_3_1"), TEXT("Hunyuan 3D 3.1 Pro"), TEXT("Tencent"), WideCounts, 500000, {TEXT("text"), TEXT("image"), TEXT("multiview")}, TEXT(""), {}, TEXT("")),
		MakeModel(TEXT("meshy_6"), TEXT("Meshy 6"), TEXT("Meshy"), MeshyCounts, 30000, {TEXT("text"), TEXT("image")}, ResolutionField, Resolutions, TEXT("4k")),
		MakeModel(TEXT("meshy_7"), TEXT("Meshy 7"), TEXT("Meshy"), MeshyCounts, 30000, {TEXT("image")}, ResolutionField, Resolutions, TEXT("4k")),
		MakeModel(TEXT("meshy_7_1"), TEXT("Meshy 7.1"), TEXT("Meshy"), MeshyCounts, 30000, {TEXT("text"), TEXT("image")}, ResolutionField, Resolutions, TEXT("4k")),
		MakeModel(TEXT("tripo_h3_1"), TEXT("Tripo H3.1"), TEXT("Tripo"), WideCounts, 0, {TEXT("text"), TEXT("image")}, QualityField, {TEXT("standard"), TEXT("detailed")}, TEXT("standard")),
	};
	return Catalogue;
}

// The pointer leads into Models and holds only as long as that array is unchanged; null means the
// id is not offered.
const FTeskuGen3dModel* FTeskuGen3dCatalogue::Find(const FString& Id) const
{
	return Models.FindByPredicate([&Id](const FTeskuGen3dModel& Model) { return Model.Id == Id; });
}

FTeskuGen3dSelection FTeskuGen3dCatalogue::Resolve(const FString& WantedModel, int32 WantedPolygonCount, const FString& WantedTexture) const
{
	// An empty catalogue resolves against the built-in one. The local copy must outlive Chosen,
	// which points into it until the model is copied into the selection.
	const FTeskuGen3dCatalogue Builtin = Models.Num() > 0 ? FTeskuGen3dCatalogue() : Fallback();
	const FTeskuGen3dCatalogue& Offered = Models.Num() > 0 ? *this : Builtin;

	FTeskuGen3dSelection Selection;
	const FTeskuGen3dModel* Chosen = Offered.Find(WantedModel);
	if (Chosen == nullptr)
	{
		Chosen = Offered.Find(DefaultModel());
		// Offered is never empty here, so the first model is a sure last resort if the default one
		// is not listed either.
		if (Chosen == nullptr) { Chosen = &Offered.Models[0]; }
		// An empty wish means no preference, so the default is taken without a note.
		if (!WantedModel.IsEmpty())
		{
			Selection.Notes.Add(FString::Printf(TEXT("Model '%s' is not offered; using %s."), *WantedModel, *Chosen->DisplayName));
		}
	}
	Selection.Model = *Chosen;

	const FTeskuGen3dModel& Model = Selection.Model;
	// Only listed counts are accepted; there is no rounding to a near one. A wish of 60000 against
	// 50000 and 100000 gives the model's initial count.
	Selection.PolygonCount = Model.PolygonCounts.Contains(WantedPolygonCount) ? WantedPolygonCount : Model.InitialPolygonCount();
	// Zero or less means no count was asked for, and the replacement goes unmentioned.
	if (WantedPolygonCount > 0 && WantedPolygonCount != Selection.PolygonCount)
	{
		Selection.Notes.Add(FString::Printf(TEXT("%s does not offer %d polygons; using %d."), *Model.DisplayName, WantedPolygonCount, Selection.PolygonCount));
	}
	// An unknown texture is replaced without a note, unlike the model and the count.
	Selection.Texture = Model.TextureOptions.Contains(WantedTexture) ? WantedTexture : Model.InitialTexture();
	return Selection;
}

// Looks for the price of the chosen texture first and then for the model's own. -1 means that no
// price is known, which is different from a cost of 0.
int32 FTeskuGen3dCatalogue::Cost(const TSharedPtr<FJsonObject>& Pricing, const FTeskuGen3dSelection& Selection)
{
	const FTeskuGen3dModel& Model = Selection.Model;
	const TArray<TSharedPtr<FJsonValue>>* Costs = ArrayField(Pricing, TEXT("generation_3d_costs"));
	if (Costs == nullptr) { return -1; }

	TSharedPtr<FJsonObject> Entry;
	for (const TSharedPtr<FJsonValue>& Value : *Costs)
	{
		const TSharedPtr<FJsonObject> Candidate = AsObjectOrNull(Value);
		if (Candidate.IsValid() && StudioText(Candidate, TEXT("model")) == Model.Id)
		{
			Entry = Candidate;
			break;
		}
	}
	if (!Entry.IsValid()) { return -1; }

	// The same key is read from the texture option and from the model entry, so a custom count is
	// never priced by the default rate.
	const TCHAR* const PriceKey = Model.IsCustomCount(Selection.PolygonCount) ? TEXT("custom_polygon_credit_cost") : TEXT("default_credit_cost");
	if (!Model.TextureField.IsEmpty() && !Selection.Texture.IsEmpty())
	{
		if (const TArray<TSharedPtr<FJsonValue>>* Options = ArrayField(Entry, TEXT("texture_options")))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Options)
			{
				const TSharedPtr<FJsonObject> Option = AsObjectOrNull(Value);
				if (!Option.IsValid() || StudioText(Option, *Model.TextureField) != Selection.Texture) { continue; }
				// A matching option without a numeric price does not end the search: later options
				// are tried, then the model's price.
				if (const TOptional<double> Price = NumberOf(Option, PriceKey)) { return TruncateToInt32(*Price); }
			}
		}
	}
	const TOptional<double> Price = NumberOf(Entry, PriceKey);
	return Price.IsSet() ? TruncateToInt32(*Price) : -1;
}

// Thousands are cut, not rounded: 999 stays "999", 1999 gives "1K", 250000 gives "250K" and
// 1500000 gives "1.5M".
FString FTeskuGen3dCatalogue::FormatCount(int32 Count)
{
	if (Count < 1000) { return FString::Printf(TEXT("%d"), Count); }
	if (Count < 1000000) { return FString::Printf(TEXT("%dK"), Count / 1000); }
	// Divided rather than multiplied by 1e-6, so 1100000 reads 1.1M and not 1.0999999999999999M.
	return FString::SanitizeFloat((double)Count / 1000000.0, 0) + TEXT("M");
}

FString FTeskuGen3dCatalogue::TextureLabel(const FString& Value)
{
	if (Value == TEXT("standard")) { return TEXT("Standard"); }
	if (Value == TEXT("detailed")) { return TEXT("Detailed"); }
	// Sizes and unknown values are shown in capitals, so "4k" reads "4K".
	return Value.ToUpper();
}
