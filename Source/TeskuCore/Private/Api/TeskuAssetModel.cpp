/*
 * Builds asset records from three JSON shapes (a full asset answer, a library row and the local
 * cache) and writes them back out for the cache. FromJson derives the shown name, category, tags
 * and search text from the raw fields and the enrichment; ToJson stores those results, and
 * FromCache reads them back without rebuilding the search text. Enrichment terms come as strings
 * or objects, and TermString brings both to plain text for the lists, the category and the search
 * text. A source without an asset id gives a default record, which callers can tell by its empty
 * AssetId.
 */
#include "Api/TeskuAssetModel.h"

#include <cmath>
#include "Api/TeskuApiRead.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Char.h"

namespace
{
	/** The term texts of the array under Key, empty ones dropped. */
	TArray<FString> TermList(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		// A missing key or a value that is not an array gives an empty list, the same as an array
		// without usable terms.
		TArray<FString> Terms;
		if (const TArray<TSharedPtr<FJsonValue>>* Elements = TeskuApiRead::ArrayField(Object, Key))
		{
			for (const TSharedPtr<FJsonValue>& Element : *Elements)
			{
				FString Term = FTeskuAssetModel::TermString(Element);
				if (!Term.IsEmpty()) { Terms.Add(MoveTemp(Term)); }
			}
		}
		return Terms;
	}

	/** Runs of white space become one blank; none is left at either end. */
	FString CollapseWhitespace(const FString& Text)
	{
		FString Out;
		Out.Reserve(Text.Len());
		bool bPendingBlank = false;
		for (const TCHAR Char : Text)
		{
			if (FChar::IsWhitespace(Char))
			{
				// A blank is only owed once something has been written, which drops leading white
				// space; a blank still owed at the end is never written. "  oak   table " becomes
				// "oak table".
				bPendingBlank = !Out.IsEmpty();
				continue;
			}
			if (bPendingBlank) { Out.AppendChar(TEXT(' ')); }
			bPendingBlank = false;
			Out.AppendChar(Char);
		}
		return Out;
	}

	// Leaving the key out loses nothing, because FromCache reads a missing key as empty text.
	void SetIfNotEmpty(FJsonObject& Object, const TCHAR* Key, const FString& Text)
	{
		if (!Text.IsEmpty()) { Object.SetStringField(Key, Text); }
	}
}

// A string is returned as it stands and an object is searched for a naming key, then for the parts
// of a material. Anything else, numbers included, gives empty text, which TermList drops.
FString FTeskuAssetModel::TermString(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid()) { return FString(); }
	if (Value->Type == EJson::String) { return Value->AsString(); }
	if (Value->Type != EJson::Object) { return FString(); }

	const TSharedPtr<FJsonObject> Term = Value->AsObject();
	// The order of the keys is the order of preference: an object with both "value" and "label" is
	// named by its "value".
	const FString Named = TeskuApiRead::FirstString(Term, {TEXT("value"), TEXT("display_name"), TEXT("name"), TEXT("label")});
	if (!Named.IsEmpty()) { return Named; }

	// A material term: its substrate, class and finish read as one phrase ("wood timber matte").
	TArray<FString> Pieces;
	for (const TCHAR* Key : {TEXT("substrate"), TEXT("material_class"), TEXT("finish")})
	{
		const TSharedPtr<FJsonValue> Part = TeskuApiRead::Field(Term, Key);
		if (!Part.IsValid()) { continue; }
		// Each part may itself be a string or an object with a "value" or "name". A part of
		// another type is skipped, so the phrase never gets a doubled blank.
		const FString Piece = Part->Type == EJson::Object
			? TeskuApiRead::FirstString(Part->AsObject(), {TEXT("value"), TEXT("name")})
			: (Part->Type == EJson::String ? Part->AsString() : FString());
		if (!Piece.IsEmpty()) { Pieces.Add(Piece); }
	}
	return FString::Join(Pieces, TEXT(" "));
}

// Numbers are read as milliseconds since 1970 and strings as ISO 8601, the form ToJson writes.
// Anything unusable gives FDateTime(), which ToJson takes to mean that there is no time.
FDateTime FTeskuAssetModel::ParseTimestamp(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid()) { return FDateTime(); }
	if (Value->Type == EJson::Number)
	{
		const double Milliseconds = Value->AsNumber();
		// Written as a negated comparison so that NaN is turned away together with zero and
		// negative numbers.
		if (!(Milliseconds > 0.0)) { return FDateTime(); }
		// A tick is 100 ns, so 1.5 ms becomes 15000 ticks; adding a half before the floor rounds
		// to the nearest tick.
		const double Ticks = std::floor(Milliseconds * (double)ETimespan::TicksPerMillisecond + 0.5);
		// A number past the calendar's end is no time at all, not an overflow.
		const int64 EpochTicks = FDateTime(1970, 1, 1).GetTicks();
		const double MaxTicks = (double)(FDateTime::MaxValue().GetTicks() - EpochTicks);
		// The limit is checked while the value is still a double, because casting one that is too
		// large for int64 is undefined.
		if (!(Ticks <= MaxTicks)) { return FDateTime(); }
		return FDateTime(EpochTicks + (int64)Ticks);
	}
	if (Value->Type == EJson::String)
	{
		FDateTime Parsed;
		if (FDateTime::ParseIso8601(*Value->AsString(), Parsed)) { return Parsed; }
	}
	return FDateTime();
}

// A blank name, the bare words "generated" and "image", and names such as "chair-image-12" count
// as placeholders. "chair-image-front" does not, as the rest after the marker must be a number.
bool FTeskuAssetModel::IsPlaceholderName(const FString& Name)
{
	const FString Simple = Name.TrimStartAndEnd().ToLower();
	if (Simple.IsEmpty() || Simple == TEXT("generated") || Simple == TEXT("image")) { return true; }
	const int32 At = Simple.Find(TEXT("-image-"), ESearchCase::CaseSensitive);
	if (At == INDEX_NONE) { return false; }
	// 7 is the length of "-image-". The first occurrence decides, so "a-image-b-image-3" leaves
	// "b-image-3", which is not numeric.
	const FString After = Simple.Mid(At + 7);
	return !After.IsEmpty() && After.IsNumeric();
}

// Joins the name and the enrichment's terms into one lower-case line with single blanks. The name
// "Oak Chair" with the category "seating" and the tag "wood" gives "oak chair seating wood".
// Without an enrichment only the name is searchable.
FString FTeskuAssetModel::BuildSearchText(const FString& Name, const TSharedPtr<FJsonObject>& Enrichment)
{
	TArray<FString> Parts;
	Parts.Add(Name);
	if (Enrichment.IsValid())
	{
		for (const TCHAR* Key : {TEXT("description_short"), TEXT("category"), TEXT("subcategory"), TEXT("detail"), TEXT("style_period"), TEXT("region"), TEXT("setting")})
		{
			// Missing keys add empty texts here; the loop below drops them, so they leave no extra
			// blanks.
			Parts.Add(TermString(Enrichment->TryGetField(Key)));
		}
		for (const TCHAR* Key : {TEXT("tags"), TEXT("search_aliases"), TEXT("materials"), TEXT("placements")})
		{
			Parts.Append(TermList(Enrichment, Key));
		}
	}

	TArray<FString> Words;
	for (const FString& Part : Parts)
	{
		FString Normal = CollapseWhitespace(Part);
		if (!Normal.IsEmpty()) { Words.Add(MoveTemp(Normal)); }
	}
	return FString::Join(Words, TEXT(" ")).ToLower();
}

// Judges by the status word alone and does not look at the enrichment, unlike IsMinted. An empty
// or unknown word gives the not-minted state. FString's == ignores case, so "Succeeded" matches as
// well.
FString FTeskuAssetModel::MintStateOf(const FString& Status)
{
	if (Status == TEXT("succeeded")) { return MintedState(); }
	if (Status == TEXT("in_progress") || Status == TEXT("processing")) { return MintingState(); }
	if (Status == TEXT("failed")) { return FailedState(); }
	return NotMintedState();
}

bool FTeskuAssetModel::IsMinted() const
{
	// Asked of every record a list rebuild visits: a held word compares its length first and folds ASCII quickly.
	static const FString Succeeded(TEXT("succeeded"));
	if (EnrichedStatus.Equals(Succeeded, ESearchCase::IgnoreCase)) { return true; }
	// The service leaves the status out of some answers whose enrichment is already there.
	return EnrichedStatus.IsEmpty() && Enrichment.IsValid() && Enrichment->Values.Num() > 0;
}

bool FTeskuAssetModel::IsPending() const
{
	return EnrichedStatus == TEXT("in_progress") || EnrichedStatus == TEXT("processing");
}

bool FTeskuAssetModel::IsFailed() const
{
	return EnrichedStatus == TEXT("failed");
}

FTeskuAssetModel FTeskuAssetModel::FromJson(const TSharedPtr<FJsonObject>& Json)
{
	using namespace TeskuApiRead;
	FTeskuAssetModel Asset;
	Asset.AssetId = FirstString(Json, {TEXT("id"), TEXT("asset_id")});
	if (Asset.AssetId.IsEmpty()) { return FTeskuAssetModel(); }

	// From here on each read tolerates a missing key, so a sparse answer still gives a usable
	// record as long as it has an id.
	Asset.LibraryAssetId = PlainText(Json, TEXT("library_asset_id"));
	Asset.RawName = PlainText(Json, TEXT("name"));
	Asset.FileName = PlainText(Json, TEXT("file_name"));
	Asset.ThumbnailUrl = PlainText(Json, TEXT("thumbnail_url"));
	Asset.EnrichedStatus = PlainText(Json, TEXT("enriched_status"));
	Asset.Enrichment = ObjectField(Json, TEXT("enrichment"));
	Asset.AvailableFormats = TermList(Json, TEXT("available_formats"));
	Asset.CreatedAt = ParseTimestamp(Field(Json, TEXT("created_at")));

	// Only a listed set of formats says anything about the package; without one, assume it.
	if (ArrayField(Json, TEXT("available_formats")) != nullptr)
	{
		// An empty list is still a list: the package then counts as present only if one of the two
		// objects is there.
		Asset.bHasUsd = Asset.AvailableFormats.Contains(FString(TEXT("usdz"))) || ObjectField(Json, TEXT("usdz")).IsValid()
			|| ObjectField(Json, TEXT("basic_usdz")).IsValid();
	}

	// A display name from the enrichment wins over the raw name, and the placeholder test is then
	// skipped. Without one, the raw name is shown, or the id when that is empty too.
	const FString DisplayName = PlainText(Asset.Enrichment, TEXT("display_name")).TrimStartAndEnd();
	if (!DisplayName.IsEmpty())
	{
		Asset.Name = DisplayName;
	}
	else
	{
		Asset.bPlaceholderName = IsPlaceholderName(Asset.RawName);
		Asset.Name = Asset.RawName.IsEmpty() ? Asset.AssetId : Asset.RawName;
	}

	Asset.Category = TermString(Field(Asset.Enrichment, TEXT("category")));
	Asset.Tags = TermList(Asset.Enrichment, TEXT("tags"));
	// Must come after Name and Enrichment are settled, as the search text is made from both.
	Asset.SearchText = BuildSearchText(Asset.Name, Asset.Enrichment);
	return Asset;
}

// A row carries fewer fields than a full answer: enrichment, category, tags, search text and
// status keep their defaults. The asset's id comes from "primary_asset_id", while
// "library_asset_id" stays a separate field.
FTeskuAssetModel FTeskuAssetModel::FromLibraryRow(const TSharedPtr<FJsonObject>& Row)
{
	using namespace TeskuApiRead;
	FTeskuAssetModel Asset;
	Asset.AssetId = PlainText(Row, TEXT("primary_asset_id"));
	if (Asset.AssetId.IsEmpty()) { return FTeskuAssetModel(); }

	Asset.LibraryAssetId = PlainText(Row, TEXT("library_asset_id"));
	Asset.RawName = PlainText(Row, TEXT("name"));
	Asset.bPlaceholderName = IsPlaceholderName(Asset.RawName);
	Asset.Name = Asset.RawName.IsEmpty() ? Asset.AssetId : Asset.RawName;
	Asset.ThumbnailUrl = PlainText(Row, TEXT("thumbnail_url"));
	Asset.CreatedAt = ParseTimestamp(Field(Row, TEXT("created_at")));
	return Asset;
}

// The keys written here are the ones FromCache reads, so a change to either must be matched in the
// other. ThumbnailUrl is not among them, and a record from the cache comes back without it.
TSharedPtr<FJsonObject> FTeskuAssetModel::ToJson() const
{
	TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("asset_id"), AssetId);
	Json->SetStringField(TEXT("name"), Name);
	// The raw name is kept beside the shown one, so that FromCache can restore both.
	Json->SetStringField(TEXT("raw_name"), RawName);
	Json->SetStringField(TEXT("display_name"), Name);
	Json->SetBoolField(TEXT("placeholder_name"), bPlaceholderName);
	Json->SetBoolField(TEXT("has_usd"), bHasUsd);
	Json->SetBoolField(TEXT("from_graph"), bFromGraph);
	Json->SetStringField(TEXT("search_text"), SearchText);
	Json->SetStringField(TEXT("enriched_status"), EnrichedStatus);
	SetIfNotEmpty(*Json, TEXT("library_asset_id"), LibraryAssetId);
	SetIfNotEmpty(*Json, TEXT("file_name"), FileName);
	SetIfNotEmpty(*Json, TEXT("category"), Category);
	if (Tags.Num() > 0) { Json->SetArrayField(TEXT("tags"), UE::Tesku::Api::StringValues(Tags)); }
	if (AvailableFormats.Num() > 0) { Json->SetArrayField(TEXT("available_formats"), UE::Tesku::Api::StringValues(AvailableFormats)); }
	if (CreatedAt != FDateTime()) { Json->SetStringField(TEXT("created_at"), CreatedAt.ToIso8601()); }
	SetIfNotEmpty(*Json, TEXT("project_id"), ProjectId);
	// The enrichment is shared with the JSON, not copied; changing it through the result would
	// change this record too.
	if (Enrichment.IsValid()) { Json->SetObjectField(TEXT("enrichment"), Enrichment); }
	return Json;
}

FTeskuAssetModel FTeskuAssetModel::FromCache(const TSharedPtr<FJsonObject>& Json)
{
	using namespace TeskuApiRead;
	FTeskuAssetModel Asset;
	Asset.AssetId = PlainText(Json, TEXT("asset_id"));
	if (Asset.AssetId.IsEmpty()) { return FTeskuAssetModel(); }

	// Json can be used directly here: a null object would have read as an empty id and returned
	// above. Testing for the key, not for text, keeps a raw name that was stored empty.
	Asset.RawName = Json->HasField(TEXT("raw_name")) ? PlainText(Json, TEXT("raw_name")) : PlainText(Json, TEXT("name"));
	Asset.Name = FirstString(Json, {TEXT("display_name"), TEXT("name")});
	if (Asset.Name.IsEmpty()) { Asset.Name = Asset.AssetId; }
	// A stored flag wins; the name is judged only when the key is missing or not a boolean.
	Asset.bPlaceholderName = Bool(Json, TEXT("placeholder_name")).Get(IsPlaceholderName(Asset.Name));
	// Without the key the package is assumed to be there, as in FromJson for an answer that lists
	// no formats.
	Asset.bHasUsd = Bool(Json, TEXT("has_usd")).Get(true);
	Asset.bFromGraph = Bool(Json, TEXT("from_graph")).Get(false);
	Asset.SearchText = PlainText(Json, TEXT("search_text"));
	Asset.EnrichedStatus = PlainText(Json, TEXT("enriched_status"));
	Asset.LibraryAssetId = PlainText(Json, TEXT("library_asset_id"));
	Asset.FileName = PlainText(Json, TEXT("file_name"));
	Asset.Enrichment = ObjectField(Json, TEXT("enrichment"));
	Asset.Category = PlainText(Json, TEXT("category"));
	if (Asset.Category.IsEmpty()) { Asset.Category = TermString(Field(Asset.Enrichment, TEXT("category"))); }
	Asset.Tags = TermList(Json, TEXT("tags"));
	Asset.AvailableFormats = TermList(Json, TEXT("available_formats"));
	Asset.CreatedAt = ParseTimestamp(Field(Json, TEXT("created_at")));
	Asset.ProjectId = PlainText(Json, TEXT("project_id"));
	return Asset;
}
