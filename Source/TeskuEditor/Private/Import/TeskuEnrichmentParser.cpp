// The enrichment record from its text: lenient field readers (a wrong type reads as empty, words
// for a missing value read as unset, strings that hold literals are read as those literals).
#include "Import/TeskuEnrichmentParser.h"
#include "Import/TeskuEnrichmentReaders.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace Tesku::Private::EnrichmentParser
{
	/** How many times a record stored as a string inside a string is unwrapped. */
	constexpr int32 MaxStringRounds = 3;

	// An absent field (null pointer) and an explicit JSON null count as the same, so a caller that
	// has passed this test may dereference the value.
	bool IsJsonNull(const TSharedPtr<FJsonValue>& Value)
	{
		return !Value.IsValid() || Value->IsNull();
	}

	// An absent key gives a null pointer, not an error. The string, number and bool readers test
	// for it first, so their callers need no presence check.
	TSharedPtr<FJsonValue> Field(const FJsonObject& Object, const TCHAR* Key)
	{
		return Object.TryGetField(Key);
	}

	// The result points at storage inside the value, so it is good only while that value is alive:
	// hold the value in a variable for as long as the object is read.
	const TSharedPtr<FJsonObject>* AsObject(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		// The inner pointer is tested too, so a non-null result can be dereferenced twice without
		// another check.
		return Value.IsValid() && Value->TryGetObject(Object) && Object && Object->IsValid() ? Object : nullptr;
	}

	/** A number as a stored float: 0 when it does not read or does not fit. */
	float ReadFloat(const FJsonObject& Object, const TCHAR* Key)
	{
		double Number = 0.0;
		if (!ReadEnrichmentNumber(Field(Object, Key), Number)) { return 0.0f; }
		// The narrowing can overflow: 1e39 is a finite double but beyond a float's range of about
		// 3.4e38, so it ends as 0 and no infinity is stored.
		const float Stored = (float)Number;
		return FMath::IsFinite(Stored) ? Stored : 0.0f;
	}

	void ReadMaterials(const TSharedPtr<FJsonValue>& Value, TArray<FTeskuMaterialInfo>& Out)
	{
		// A single material written without a list is read as a list of one.
		for (const TSharedPtr<FJsonValue>& Element : ReadValueList(Value))
		{
			const TSharedPtr<FJsonValue> Unwrapped = UnwrapNestedLiteral(Element);
			FTeskuMaterialInfo Material;
			if (const TSharedPtr<FJsonObject>* Object = AsObject(Unwrapped))
			{
				const FJsonObject& Entry = **Object;
				Material.Substrate = ReadEnrichmentTerm(Field(Entry, TEXT("substrate")));
				Material.SubstrateDetail = ReadEnrichmentTerm(Field(Entry, TEXT("substrate_detail")));
				Material.MaterialClass = ReadEnrichmentTerm(Field(Entry, TEXT("material_class")));
				// "material" is only a fallback: when both keys hold a term, "material_class"
				// wins.
				if (!Material.MaterialClass.IsSet()) { Material.MaterialClass = ReadEnrichmentTerm(Field(Entry, TEXT("material"))); }
				Material.Finish = ReadEnrichmentTerm(Field(Entry, TEXT("finish")));
				// Finish is not part of this test. {"finish": "matte"} gets here too, finds no
				// term to read, and is kept below for its finish alone.
				if (!Material.MaterialClass.IsSet() && !Material.Substrate.IsSet() && !Material.SubstrateDetail.IsSet())
				{
					// An object written as a bare term ({"value": "wood"}).
					Material.MaterialClass = ReadEnrichmentTerm(Unwrapped);
				}
			}
			else
			{
				// A bare "oak" becomes the material class, with "oak" as both value and token.
				Material.MaterialClass = ReadEnrichmentTerm(Unwrapped);
			}
			// An entry that names nothing, such as "unknown", is dropped instead of leaving a
			// blank material. Equal entries are not merged here, unlike in ReadTermList.
			if (Material.Substrate.IsSet() || Material.SubstrateDetail.IsSet() || Material.MaterialClass.IsSet() || Material.Finish.IsSet())
			{
				Out.Add(MoveTemp(Material));
			}
		}
	}

	// All or nothing: unless width, depth and height all read as finite numbers, Out keeps the
	// value it came with. Zero and negative sizes are let through.
	void ReadDimensions(const TSharedPtr<FJsonValue>& Value, FVector& Out)
	{
		const TSharedPtr<FJsonObject>* Object = AsObject(UnwrapNestedLiteral(Value));
		if (!Object) { return; }
		double Width = 0.0, Depth = 0.0, Height = 0.0;
		if (ReadEnrichmentNumber(Field(**Object, TEXT("width_meters")), Width) && ReadEnrichmentNumber(Field(**Object, TEXT("depth_meters")), Depth)
			&& ReadEnrichmentNumber(Field(**Object, TEXT("height_meters")), Height)
			&& FMath::IsFinite(Width) && FMath::IsFinite(Depth) && FMath::IsFinite(Height))
		{
			// X is the width, Y the depth and Z the height, in metres.
			Out = FVector(Width, Depth, Height);
		}
	}

	void ReadPhysics(const TSharedPtr<FJsonValue>& Value, FTeskuEnrichment& Out)
	{
		const TSharedPtr<FJsonObject>* Object = AsObject(UnwrapNestedLiteral(Value));
		if (!Object) { return; }
		const FJsonObject& Physics = **Object;
		const FTeskuTerm Preset = ReadEnrichmentTerm(Field(Physics, TEXT("preset")));
		// The value is preferred and the token stands in for it; with neither, the preset is
		// empty.
		Out.PhysicsPreset = Preset.Value.IsEmpty() ? Preset.Token : Preset.Value;
		// Each number is read on its own, so one bad field does not lose the others. A field that
		// did not read cannot be told from a stored 0 afterwards.
		Out.DensityKgM3 = ReadFloat(Physics, TEXT("density_kg_per_m3"));
		Out.StaticFriction = ReadFloat(Physics, TEXT("static_friction"));
		Out.DynamicFriction = ReadFloat(Physics, TEXT("dynamic_friction"));
		Out.Restitution = ReadFloat(Physics, TEXT("restitution"));
		Out.bHollow = ReadEnrichmentBool(Field(Physics, TEXT("hollow"))).Get(false);
	}

	// Returns false so that the parser can fail in one return statement. The message is optional,
	// and what Out already holds, such as the raw text, stays.
	bool Fail(FTeskuEnrichment& Out, FString* OutError, const TCHAR* Message)
	{
		if (OutError) { *OutError = Message; }
		Out.bValid = false;
		return false;
	}
}

FString ReadEnrichmentString(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid()) { return FString(); }
	// Objects, arrays and nulls read as empty text, the same as a missing field.
	if (Value->Type != EJson::String && Value->Type != EJson::Number && Value->Type != EJson::Boolean) { return FString(); }
	FString Text = Value->AsString().TrimStartAndEnd();
	// Narrower than IsNullLikeText: a display name of "unknown" is kept as text, while a term of
	// "unknown" is emptied.
	if (Text.Equals(TEXT("none"), ESearchCase::IgnoreCase) || Text.Equals(TEXT("null"), ESearchCase::IgnoreCase)) { return FString(); }
	return Text;
}

// Out is written only when the result is true, so a caller's default survives a failed read.
bool ReadEnrichmentNumber(const TSharedPtr<FJsonValue>& Value, double& Out)
{
	if (!Value.IsValid()) { return false; }
	// Typed reads only: the engine's values also read strings as booleans and numbers as text.
	switch (Value->Type)
	{
	case EJson::Number: Out = Value->AsNumber(); return true;
	case EJson::Boolean: Out = Value->AsBool() ? 1.0 : 0.0; return true;
	case EJson::String:
	{
		const FString Trimmed = Value->AsString().TrimStartAndEnd();
		// The whole text has to be a number: "12.5" reads as 12.5, but "12.5 kg" is refused, where
		// Atod alone would take the leading digits.
		if (!Trimmed.IsEmpty() && Trimmed.IsNumeric()) { Out = FCString::Atod(*Trimmed); return true; }
		return false;
	}
	default: return false;
	}
}

// Unset means the value says neither true nor false, which leaves the default to the caller.
TOptional<bool> ReadEnrichmentBool(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid()) { return {}; }
	switch (Value->Type)
	{
	case EJson::Boolean: return Value->AsBool();
	case EJson::String:
	{
		const FString Word = Value->AsString().TrimStartAndEnd();
		if (Word.Equals(TEXT("true"), ESearchCase::IgnoreCase)) { return true; }
		if (Word.Equals(TEXT("false"), ESearchCase::IgnoreCase)) { return false; }
		// Only the two words count: the text "1" is unset, although the number 1 below is true.
		return {};
	}
	// Numbers within 1e-8 of zero are false; others, negative ones included, are true.
	case EJson::Number: return FMath::Abs(Value->AsNumber()) > 1e-8;
	default: return {};
	}
}

// Compares the whole text and does not trim it, so callers pass trimmed text. "Unknown" matches,
// "unknown metal" does not.
bool IsNullLikeText(const FString& Text)
{
	static const TCHAR* const Words[] = {TEXT("none"), TEXT("null"), TEXT("unknown"), TEXT("n/a"), TEXT("indeterminate origin"), TEXT("setting not determinable")};
	if (Text.IsEmpty()) { return true; }
	for (const TCHAR* Word : Words)
	{
		if (Text.Equals(Word, ESearchCase::IgnoreCase)) { return true; }
	}
	return false;
}

// Brings a field of any shape to a list: null or blank text gives none, an array its non-null
// elements, anything else a list of one. Elements are not unwrapped here; their readers do that.
TArray<TSharedPtr<FJsonValue>> ReadValueList(const TSharedPtr<FJsonValue>& Value)
{
	using namespace Tesku::Private::EnrichmentParser;
	const TSharedPtr<FJsonValue> Unwrapped = UnwrapNestedLiteral(Value);
	TArray<TSharedPtr<FJsonValue>> List;
	if (IsJsonNull(Unwrapped)) { return List; }
	const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
	if (Unwrapped->TryGetArray(Elements) && Elements)
	{
		for (const TSharedPtr<FJsonValue>& Element : *Elements)
		{
			if (!IsJsonNull(Element)) { List.Add(Element); }
		}
		return List;
	}
	// Without this, a blank string would come back as a list of one empty element.
	if (Unwrapped->Type == EJson::String && Unwrapped->AsString().TrimStartAndEnd().IsEmpty()) { return List; }
	List.Add(Unwrapped);
	return List;
}

FTeskuTerm ReadEnrichmentTerm(const TSharedPtr<FJsonValue>& Value)
{
	using namespace Tesku::Private::EnrichmentParser;
	FTeskuTerm Term;
	const TSharedPtr<FJsonValue> Unwrapped = UnwrapNestedLiteral(Value);
	if (IsJsonNull(Unwrapped)) { return Term; }
	if (const TSharedPtr<FJsonObject>* Object = AsObject(Unwrapped))
	{
		const FJsonObject& Entry = **Object;
		Term.Value = ReadEnrichmentString(Field(Entry, TEXT("value")));
		Term.Token = ReadEnrichmentString(Field(Entry, TEXT("token")));
		Term.QCode = ReadEnrichmentString(Field(Entry, TEXT("qcode")));
		Term.Source = ReadEnrichmentString(Field(Entry, TEXT("source")));
		// "name" and "label" are tried before the null-like words are cleared below. {"value":
		// "none", "name": "Oak"} gives "Oak", since "none" already read as empty; with "unknown"
		// as the value the name is not looked at and the term ends unset.
		if (Term.Value.IsEmpty() && Term.Token.IsEmpty())
		{
			Term.Value = ReadEnrichmentString(Field(Entry, TEXT("name")));
			if (Term.Value.IsEmpty()) { Term.Value = ReadEnrichmentString(Field(Entry, TEXT("label"))); }
		}
	}
	else if (Unwrapped->Type == EJson::String || Unwrapped->Type == EJson::Number || Unwrapped->Type == EJson::Boolean)
	{
		Term.Value = ReadEnrichmentString(Unwrapped);
		// Plain text fills both fields, so code that looks at either one finds it.
		Term.Token = Term.Value;
	}
	else
	{
		return Term;
	}
	if (IsNullLikeText(Term.Value)) { Term.Value.Empty(); }
	if (IsNullLikeText(Term.Token)) { Term.Token.Empty(); }
	// A code without a value or token names no term, so it is dropped with them.
	if (Term.Value.IsEmpty() && Term.Token.IsEmpty()) { Term.QCode.Empty(); }
	return Term;
}

// Value and token must both match, ignoring case; QCode and Source are not compared. So plain
// "Oak" and {"value": "Oak"} differ, as the second has no token. The result points into List and
// is void once List changes; null means no match.
const FTeskuTerm* FindSameTerm(const TArray<FTeskuTerm>& List, const FTeskuTerm& Term)
{
	return List.FindByPredicate([&Term](const FTeskuTerm& Other)
		{ return Other.Value.Equals(Term.Value, ESearchCase::IgnoreCase) && Other.Token.Equals(Term.Token, ESearchCase::IgnoreCase); });
}

TArray<FTeskuTerm> ReadTermList(const TSharedPtr<FJsonValue>& Value)
{
	TArray<FTeskuTerm> List;
	for (const TSharedPtr<FJsonValue>& Element : ReadValueList(Value))
	{
		FTeskuTerm Term = ReadEnrichmentTerm(Element);
		// The first of equal terms is kept, and the order of the input with it.
		if (Term.IsSet() && !FindSameTerm(List, Term)) { List.Add(MoveTemp(Term)); }
	}
	return List;
}

TArray<FString> ReadStringList(const TSharedPtr<FJsonValue>& Value)
{
	TArray<FString> List;
	for (const TSharedPtr<FJsonValue>& Element : ReadValueList(Value))
	{
		const FTeskuTerm Term = ReadEnrichmentTerm(Element);
		// Elements may be plain text or term objects; an object gives its value, or its token when
		// it has no value.
		const FString Text = (Term.Value.IsEmpty() ? Term.Token : Term.Value).TrimStartAndEnd();
		if (Text.IsEmpty() || IsNullLikeText(Text)) { continue; }
		// ["Oak", "oak", "Pine"] gives "Oak" and "Pine": the first spelling wins.
		const bool bKnown = List.ContainsByPredicate([&Text](const FString& Item) { return Item.Equals(Text, ESearchCase::IgnoreCase); });
		if (!bKnown) { List.Add(Text); }
	}
	return List;
}

// Fails only when the text holds no object with at least one field. A field that is missing or of
// the wrong type reads as empty and does not fail the record.
bool ParseEnrichment(const FString& Text, FTeskuEnrichment& Out, FString* OutError)
{
	using namespace Tesku::Private::EnrichmentParser;
	// Clears what an earlier parse left, which the list and map fills below rely on. Text must not
	// be Out's own RawJson, as this would empty it before it is parsed.
	Out = FTeskuEnrichment();
	Out.RawJson = Text;

	TSharedPtr<FJsonValue> Value = ParseJsonOrPythonLiteral(Text);
	// A record quoted once takes one round. Text still a string after the last round is refused
	// below as no object, and a round that does not parse ends the loop with a null value.
	for (int32 Round = 0; Round < MaxStringRounds && Value.IsValid() && Value->Type == EJson::String; ++Round)
	{
		Value = ParseJsonOrPythonLiteral(Value->AsString());
	}
	if (!Value.IsValid()) { return Fail(Out, OutError, TEXT("Enrichment is neither JSON nor a Python literal.")); }
	const TSharedPtr<FJsonObject>* ObjectPtr = AsObject(Value);
	// An empty object is refused as well, with the same message.
	if (!ObjectPtr || (*ObjectPtr)->Values.Num() == 0) { return Fail(Out, OutError, TEXT("Enrichment is not an object.")); }
	// Root lives inside Value, which must stay unchanged until the last field is read.
	const FJsonObject& Root = **ObjectPtr;

	Out.SchemaVersion = ReadEnrichmentString(Field(Root, TEXT("schema_version")));
	for (const TCHAR* Key : {TEXT("object_ontology_version"), TEXT("material_ontology_version"), TEXT("appearance_ontology_version")})
	{
		const FString Version = ReadEnrichmentString(Field(Root, Key));
		// Only versions that are present get an entry, so a missing key in the map means the
		// record did not give one.
		if (!Version.IsEmpty()) { Out.OntologyVersions.Add(Key, Version); }
	}
	Out.DisplayName = ReadEnrichmentString(Field(Root, TEXT("display_name")));
	Out.DescriptionShort = ReadEnrichmentString(Field(Root, TEXT("description_short")));
	Out.DescriptionLong = ReadEnrichmentString(Field(Root, TEXT("description_long")));
	Out.Category = ReadEnrichmentTerm(Field(Root, TEXT("category")));
	Out.Subcategory = ReadEnrichmentTerm(Field(Root, TEXT("subcategory")));
	Out.Detail = ReadEnrichmentTerm(Field(Root, TEXT("detail")));
	Out.Setting = ReadEnrichmentTerm(Field(Root, TEXT("setting")));
	Out.StylePeriod = ReadEnrichmentTerm(Field(Root, TEXT("style_period")));
	Out.Region = ReadEnrichmentTerm(Field(Root, TEXT("region")));
	Out.Tags = ReadStringList(Field(Root, TEXT("tags")));
	Out.SearchAliases = ReadStringList(Field(Root, TEXT("search_aliases")));
	Out.Conditions = ReadTermList(Field(Root, TEXT("conditions")));
	Out.Placements = ReadTermList(Field(Root, TEXT("placements")));
	Out.Cleanliness = ReadTermList(Field(Root, TEXT("cleanliness")));
	// The vocabulary's own heading sometimes arrives as a term of its list.
	Out.Cleanliness.RemoveAll([](const FTeskuTerm& Term)
		{ return Term.Token.Equals(TEXT("cleanliness"), ESearchCase::IgnoreCase) && Term.Value.IsEmpty(); });
	ReadMaterials(Field(Root, TEXT("materials")), Out.Materials);
	ReadDimensions(Field(Root, TEXT("dimensions")), Out.DimensionsM);
	ReadPhysics(Field(Root, TEXT("physics")), Out);
	Out.bNeedsReview = ReadEnrichmentBool(Field(Root, TEXT("needs_review"))).Get(false);
	Out.ReviewReasons = ReadStringList(Field(Root, TEXT("review_reasons")));
	// Turns identifiers into readable text: "low_confidence" becomes "low confidence".
	for (FString& Reason : Out.ReviewReasons) { Reason.ReplaceInline(TEXT("_"), TEXT(" ")); }

	// Set last, so a record is marked valid only once its fields have been filled.
	Out.bValid = true;
	return true;
}
